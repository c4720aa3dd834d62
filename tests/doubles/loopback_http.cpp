#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/doubles/loopback_http.h"

#include <cstdlib>

namespace {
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
  for (int rounds = 0; rounds < 10000; ++rounds) {
    size_t headerEnd = data.find("\r\n\r\n");
    if (headerEnd != std::string::npos && need == std::string::npos) {
      need = headerEnd + 4;
      std::string lower = data.substr(0, headerEnd);
      for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      size_t cl = lower.find("content-length:");
      if (cl != std::string::npos) need += std::strtoul(lower.c_str() + cl + 15, nullptr, 10);
    }
    if (need != std::string::npos && data.size() >= need) break;
    int got = recv(s, buf, sizeof buf, 0);
    if (got <= 0) break;
    data.append(buf, static_cast<size_t>(got));
  }
  return data;
}
}  // namespace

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
  listen(listener, 8);
  thread_ = std::thread([this] { Serve(); });
}

cLOOPBACKHTTP::~cLOOPBACKHTTP() {
  stop_ = true;
  closesocket(static_cast<SOCKET>(listener_));
  if (thread_.joinable()) thread_.join();
}

std::string cLOOPBACKHTTP::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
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
    if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
    SOCKET client = accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    std::string request = ReadRequest(client);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_ = request;
    }
    ++requests_;
    if (stallMs > 0) Sleep(static_cast<DWORD>(stallMs < 10000 ? stallMs : 10000));
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    answer += closeEarly ? body.substr(0, body.size() / 2) : body;
    size_t sent = 0;
    while (sent < answer.size()) {
      int n = send(client, answer.data() + sent, static_cast<int>(answer.size() - sent), 0);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(client, SD_SEND);
    closesocket(client);
  }
}
