#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/doubles/loopback_http.h"

#include <cstdlib>

namespace {
// Held as function-local statics, so WSAStartup runs on first use and WSACleanup at program exit.
struct cWSA {
  cWSA() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
  ~cWSA() { WSACleanup(); }
};

// Reads one request: the headers, then as many body bytes as Content-Length says (bounded).
std::string ReadRequest(SOCKET s) {
  std::string data;
  char buf[8192];
  size_t need = std::string::npos;
  // Serve sets a receive timeout first, so a silent client ends recv with an error after
  // kReceiveTimeoutMs and the partial data is returned; the round count bounds the number of
  // reads.
  for (int rounds = 0; rounds < 10000; ++rounds) {
    size_t headerEnd = data.find("\r\n\r\n");
    // The body length is worked out once, when the header end first shows. Example: headers ending
    // at index 100 with "Content-Length: 5" give need = 104 + 5 = 109; with no such header, need
    // stops at 104.
    if (headerEnd != std::string::npos && need == std::string::npos) {
      need = headerEnd + 4;
      std::string lower = data.substr(0, headerEnd);
      for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      size_t cl = lower.find("content-length:");
      // The header names were lowered above, so any casing matches; strtoul skips the blank after
      // the 15-character "content-length:".
      if (cl != std::string::npos) need += std::strtoul(lower.c_str() + cl + 15, nullptr, 10);
    }
    // Checked before recv, so a complete request does not wait for bytes that never come.
    if (need != std::string::npos && data.size() >= need) break;
    int got = recv(s, buf, sizeof buf, 0);
    if (got <= 0) break;
    data.append(buf, static_cast<size_t>(got));
  }
  return data;
}
SOCKET ConnectedSocket(int port) {
  static cWSA wsa;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port));
  connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return s;
}
}  // namespace

cSILENTCLIENT::cSILENTCLIENT(int port) : socket_(ConnectedSocket(port)) {}

cSILENTCLIENT::~cSILENTCLIENT() { closesocket(static_cast<SOCKET>(socket_)); }

// Each recv waits at most timeoutMs. The loop ends when the server closes or a wait runs out,
// after at most 1000 reads of 4096 bytes.
std::string RawExchange(int port, const std::string& request, int timeoutMs) {
  SOCKET s = ConnectedSocket(port);
  const DWORD timeout = static_cast<DWORD>(timeoutMs);
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  send(s, request.data(), static_cast<int>(request.size()), 0);
  std::string answer;
  char buf[4096];
  for (int rounds = 0; rounds < 1000; ++rounds) {
    const int got = recv(s, buf, sizeof buf, 0);
    if (got <= 0) break;
    answer.append(buf, static_cast<size_t>(got));
  }
  closesocket(s);
  return answer;
}

// port_ stays 0 when bind fails; when port 0 was asked for, getsockname reads the port the system
// chose. The thread starts last, after port_ is set.
cLOOPBACKHTTP::cLOOPBACKHTTP(int port) {
  static cWSA wsa;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  listener_ = listener;
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // 127.0.0.1 only
  addr.sin_port = htons(static_cast<u_short>(port));
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    int len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  // With a backlog of 8, further connections queue while Serve answers one.
  listen(listener, 8);
  thread_ = std::thread([this] { Serve(); });
}

cLOOPBACKHTTP::~cLOOPBACKHTTP() { stop(); }

// A second call, such as the destructor after an explicit stop, finds the thread already joined
// and returns.
void cLOOPBACKHTTP::stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  closesocket(static_cast<SOCKET>(listener_));
}

std::string cLOOPBACKHTTP::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void cLOOPBACKHTTP::setStatus(int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

void cLOOPBACKHTTP::setBody(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  body_ = body;
}

void cLOOPBACKHTTP::setCloseEarly(bool closeEarly) {
  std::lock_guard<std::mutex> lock(mutex_);
  closeEarly_ = closeEarly;
}

void cLOOPBACKHTTP::setStallMs(int stallMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  stallMs_ = stallMs;
}

void cLOOPBACKHTTP::setSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void cLOOPBACKHTTP::setEndless(bool endless) {
  std::lock_guard<std::mutex> lock(mutex_);
  endless_ = endless;
}

void cLOOPBACKHTTP::setTrickleMs(int trickleMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  trickleMs_ = trickleMs;
}

std::string cLOOPBACKHTTP::lastRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

void cLOOPBACKHTTP::Serve() {
  while (!stop_) {
    fd_set set;
    FD_ZERO(&set);
    const SOCKET listener = static_cast<SOCKET>(listener_);
    FD_SET(listener, &set);
    timeval wait = {0, 100000};
    // The 100 ms wait makes the loop see stop_ at least that often while no client connects.
    if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
    SOCKET client = accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    // A client that connects and says nothing must not hold the server, nor its destructor.
    const DWORD receiveTimeout = kReceiveTimeoutMs;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveTimeout), sizeof receiveTimeout);
    std::string request = ReadRequest(client);
    int status, stallMs, trickleMs;
    std::string body;
    bool closeEarly, silent, endless;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_ = request;
      status = status_;
      body = body_;
      closeEarly = closeEarly_;
      stallMs = stallMs_;
      silent = silent_;
      endless = endless_;
      trickleMs = trickleMs_;
    }
    ++requests_;
    if (silent) {
      HoldSilently(client);
      closesocket(client);
      continue;
    }
    if (endless) {
      SendEndlessly(client, body);
      closesocket(client);
      continue;
    }
    // The stall is capped: 25000 gives 10000 ms.
    if (stallMs > 0) Sleep(static_cast<DWORD>(stallMs < 10000 ? stallMs : 10000));
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    // Content-Length always announces the whole body. With closeEarly an 11-byte body sends 5
    // bytes and closes; when trickling, only the headers go here.
    if (trickleMs <= 0) answer += closeEarly ? body.substr(0, body.size() / 2) : body;
    size_t sent = 0;
    while (sent < answer.size()) {
      int n = send(client, answer.data() + sent, static_cast<int>(answer.size() - sent), 0);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // The body trickles only if the headers went out whole.
    if (trickleMs > 0 && sent == answer.size()) Trickle(client, body, trickleMs);
    shutdown(client, SD_SEND);
    closesocket(client);
  }
}

// Sends one byte per step and checks stop_ between bytes; at 200 ms a 10-byte body takes about 2
// s.
void cLOOPBACKHTTP::Trickle(uintptr_t client, const std::string& body, int stepMs) {
  const SOCKET s = static_cast<SOCKET>(client);
  const DWORD step = static_cast<DWORD>(stepMs < kTrickleStepLimitMs ? stepMs : kTrickleStepLimitMs);
  for (size_t at = 0; at < body.size() && !stop_; ++at) {
    Sleep(step);
    if (send(s, body.data() + at, 1, 0) <= 0) return;  // the client has gone
  }
}

void cLOOPBACKHTTP::HoldSilently(uintptr_t client) {
  const SOCKET s = static_cast<SOCKET>(client);
  // 120000 / 100 gives 1200 waits of 100 ms. Any bytes received are discarded; end of stream or an
  // error ends the hold.
  const int rounds = kSilentLimitMs / 100;
  for (int round = 0; round < rounds && !stop_; ++round) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait = {0, 100000};
    if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
    char buf[1024];
    if (recv(s, buf, sizeof buf, 0) <= 0) return;  // the client has gone
  }
}

// With no Content-Length, the client can only find the end when the connection closes.
void cLOOPBACKHTTP::SendEndlessly(uintptr_t client, const std::string& body) {
  const SOCKET s = static_cast<SOCKET>(client);
  // A client that stops reading without closing must not hold the server either.
  const DWORD sendTimeout = kReceiveTimeoutMs;
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout), sizeof sendTimeout);
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  if (send(s, head.data(), static_cast<int>(head.size()), 0) <= 0 || body.empty()) return;
  std::string chunk;
  while (chunk.size() < 16384) chunk += body;
  size_t total = 0;
  while (total < kEndlessLimitBytes) {
    // The chunk is whole copies of the body, so the stream goes on where a short send left it.
    const size_t at = total % chunk.size();
    const int n = send(s, chunk.data() + at, static_cast<int>(chunk.size() - at), 0);
    if (n <= 0) {
      ++streamsCut_;  // the client has gone, or stopped reading
      return;
    }
    total += static_cast<size_t>(n);
  }
  // Reached only after at least kEndlessLimitBytes went out.
  shutdown(s, SD_SEND);
}
