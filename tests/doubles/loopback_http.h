#pragma once
// An HTTP server for tests, on 127.0.0.1 only, serving one configured answer
// to every request on its own thread. It stands for the back office's
// Nerivox echo service and for the upload servers of the HTTP client.
#include <atomic>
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

  // The answer every request gets.
  int status = 200;
  std::string body;
  bool closeEarly = false;  // announce the body, send half of it, then close
  int stallMs = 0;          // wait this long (bounded) before answering

  // The raw bytes of the last request (headers and body).
  std::string lastRequest();
  int requests() const { return requests_.load(); }

 private:
  void Serve();
  uintptr_t listener_;  // the listening socket
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::string last_;
  std::thread thread_;
};
