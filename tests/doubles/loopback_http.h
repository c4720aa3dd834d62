#pragma once
// An HTTP server for tests, on 127.0.0.1 only, serving one configured answer
// to every request on its own thread. It stands for the back office's
// Nerivox echo service and for the upload servers of the HTTP client.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class cLOOPBACKHTTP {
 public:
  // port 0 takes any free one; port() is 0 when the given one was taken.
  explicit cLOOPBACKHTTP(int port = 0);
  ~cLOOPBACKHTTP();
  cLOOPBACKHTTP(const cLOOPBACKHTTP&) = delete;
  cLOOPBACKHTTP& operator=(const cLOOPBACKHTTP&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/echo") const;

  // The answer every request gets, set while the server runs (its thread reads them under the lock).
  void setStatus(int status);
  void setBody(const std::string& body);
  void setCloseEarly(bool closeEarly);  // announce the body, send half of it, then close
  void setStallMs(int stallMs);         // wait this long (bounded) before answering
  // Read the request and never answer: hold the connection until the client
  // closes it, the server stops or kSilentLimitMs have passed.
  void setSilent(bool silent);
  // Answer 200 with no length and send the body over and over until the
  // client closes (or stops reading) or kEndlessLimitBytes have gone.
  void setEndless(bool endless);
  // Send the status line and headers at once, then the body one byte every
  // trickleMs (bounded by kTrickleStepLimitMs), until its end, the client
  // closes or the server stops; 0 sends it whole.
  void setTrickleMs(int trickleMs);

  // How long the server waits for a client's request before it answers what it has.
  static constexpr int kReceiveTimeoutMs = 2000;
  // The bounds of a silent server's wait and of an endless answer; the
  // latter far beyond what the sockets between server and client can hold,
  // so that only a client that reads on gets to its end.
  static constexpr int kSilentLimitMs = 120000;
  static constexpr size_t kEndlessLimitBytes = 64 * 1024 * 1024;
  static constexpr int kTrickleStepLimitMs = 5000;

  // The raw bytes of the last request (headers and body).
  std::string lastRequest();
  int requests() const { return requests_.load(); }
  // How many endless answers the client broke off before their bound.
  int streamsCut() const { return streamsCut_.load(); }

  // Stops serving, once the answer in progress has ended; the destructor does it too.
  void stop();

 private:
  void Serve();
  void HoldSilently(uintptr_t client);
  void SendEndlessly(uintptr_t client, const std::string& body);
  void Trickle(uintptr_t client, const std::string& body, int stepMs);
  uintptr_t listener_;  // the listening socket
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> streamsCut_{0};
  std::mutex mutex_;  // guards the answer and the last request
  int status_ = 200;
  std::string body_;
  bool closeEarly_ = false;
  int stallMs_ = 0;
  bool silent_ = false;
  bool endless_ = false;
  int trickleMs_ = 0;
  std::string last_;
  std::thread thread_;
};

// A client that connects to 127.0.0.1:port and says nothing until it is destroyed.
class cSILENTCLIENT {
 public:
  explicit cSILENTCLIENT(int port);
  ~cSILENTCLIENT();
  cSILENTCLIENT(const cSILENTCLIENT&) = delete;
  cSILENTCLIENT& operator=(const cSILENTCLIENT&) = delete;

 private:
  uintptr_t socket_;
};

// Sends request to 127.0.0.1:port and returns what comes back until the
// server closes, or what came within timeoutMs.
std::string RawExchange(int port, const std::string& request, int timeoutMs);
