#include "support/net/internet.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/wininet_dll.h"
#include "text/text_convert.h"

namespace {

std::string ReadWholeFile(const AnsiString& path) {
  TMemoryStream file;
  if (!file.LoadFromFile(path)) throw std::runtime_error("Cannot open file \"" + path + "\"");
  return file.Bytes();
}

}  // namespace

// WinINet's time-outs hold for one socket operation each, so a server that
// sends a byte a little sooner than each would run out keeps a call going as
// long as it likes; and under Wine a synchronous InternetReadFile waits until
// it has every byte it was asked for. The exchange therefore keeps one
// deadline per phase (connecting, sending, the answer), moved on by WinINet's
// status callbacks, and ends there in two ways:
//  - ReadChunks asks what has come (InternetQueryDataAvailable returns once
//    a byte is there) and reads only that, looking at the deadline in
//    between, so a trickling answer ends at its first byte past the deadline;
//  - this object's thread closes the request handle at the deadline. Windows
//    documents that closing a handle from another thread cancels the call
//    blocked on it, so there a server that stops sending is let go at the
//    deadline too. Wine frees a handle only when its last call returns: there
//    the blocked call ends at the socket time-out of its phase (ApplyTimeouts).
// Changing INTERNET_OPTION_RECEIVE_TIMEOUT between reads does not help: Wine
// gives it to the socket only when the connection opens.
//
// The deadlines run on GetTickCount, not on the table's clock: this thread
// waits in real time, and a test that holds the table's clock still must not
// hold an exchange open.
class iCINTERNET::cWATCHDOG {
 public:
  enum ePHASE { kConnecting, kSending, kAnswering };

  explicit cWATCHDOG(HINTERNET handle) : handle_(handle), thread_([this] { Run(); }) {}
  ~cWATCHDOG() { Stop(); }
  cWATCHDOG(const cWATCHDOG&) = delete;
  cWATCHDOG& operator=(const cWATCHDOG&) = delete;

  // Starts a later phase, with its total (0: none) from now. An earlier or
  // the same phase changes nothing (a redirect sends again, but the answer's
  // total runs from the first request), nor does anything after the deadline
  // passed: a phase that overran ends the exchange.
  void Enter(ePHASE phase, DWORD limitMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (phase <= phase_ || PastDeadline()) return;
    phase_ = phase;
    started_ = GetTickCount();
    limitMs_ = limitMs;
    wake_.notify_all();
  }
  bool Expired() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return PastDeadline();
  }
  // Ends the thread; says whether it closed the handle.
  bool Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    return closed_;
  }

 private:
  bool PastDeadline() const { return closed_ || (limitMs_ && GetTickCount() - started_ >= limitMs_); }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (!limitMs_) {
        wake_.wait(lock);
        continue;
      }
      const DWORD elapsed = GetTickCount() - started_;
      if (elapsed < limitMs_) {
        wake_.wait_for(lock, std::chrono::milliseconds(limitMs_ - elapsed));
        continue;
      }
      closed_ = true;
      // Not under the lock: the call being cancelled may be in a status callback that wants it.
      lock.unlock();
      // Closing is what cancels a blocking call; the request's owner then
      // gives up its claim (CloseRequest) instead of closing it twice.
      WinInetDll().InternetCloseHandle(handle_);
      return;
    }
  }

  const HINTERNET handle_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool closed_ = false;
  int phase_ = -1;
  DWORD started_ = 0;
  DWORD limitMs_ = 0;
  std::thread thread_;  // last: it starts once the members it reads are there
};

// No answer of the tool is ever read from WinINet's cache, so none is written
// to it either: a check leaves nothing of itself in the user's profile.
constexpr DWORD kNoCache = INTERNET_FLAG_NO_CACHE_WRITE;

AnsiString UrlEncode(const AnsiString& value) {
  AnsiString out;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out += static_cast<char>(c);
    else out += StrFormat("%%%02x", c);
  }
  return out;
}

std::string MultipartBody(const AnsiString& boundary, const FormFields& fields, const FormFiles& files) {
  std::string body;
  std::string text;
  for (const auto& [name, value] : fields)
    text += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + UrlEncode(value) +
            "\r\n";
  body += text;
  for (const auto& [name, file] : files) {
    std::string bytes = ReadWholeFile(file.path);
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file.fileName +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    body += "\r\n";
  }
  body += "--" + boundary + "--";
  return body;
}

iCINTERNET::iCINTERNET() {
  if (!WinInetDll().loaded) {
    lastError = static_cast<int>(WinInetDll().error);
    errorText = StrFormat("wininet.dll error %u", static_cast<unsigned>(lastError));
    return;
  }
  if (WinInetDll().InternetAttemptConnect(0) != ERROR_SUCCESS) {
    lastError = static_cast<int>(GetLastError());
    errorText = StrFormat("InternetAttemptConnect error %u", static_cast<unsigned>(lastError));
    return;
  }
  internetHandle.Reset(WinInetDll().InternetOpenA("Corvanel", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!internetHandle.Valid()) {
    lastError = static_cast<int>(GetLastError());
    errorText = StrFormat("InternetOpen error %u", static_cast<unsigned>(lastError));
    return;
  }
  // Every handle made under this one reports its progress with this object as context.
  if (WinInetDll().InternetSetStatusCallbackA(internetHandle.Get(), &iCINTERNET::OnStatus) ==
      INTERNET_INVALID_STATUS_CALLBACK) {
    lastError = static_cast<int>(GetLastError());
    errorText = StrFormat("InternetSetStatusCallback error %u", static_cast<unsigned>(lastError));
    return;
  }
  isOpen = true;
}

iCINTERNET::~iCINTERNET() {
  // The request goes first, its connection next and the session last.
  CloseRequest();
  connectHandle.Reset();
  internetHandle.Reset();
}

// Called on the thread of the blocking call for the progress it reports, and
// on any thread for other news (a handle closing): only the former are read.
void CALLBACK iCINTERNET::OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  if (status != INTERNET_STATUS_SENDING_REQUEST && status != INTERNET_STATUS_REQUEST_SENT) return;
  auto* self = reinterpret_cast<iCINTERNET*>(context);
  if (!self || !self->watchdog) return;
  if (status == INTERNET_STATUS_SENDING_REQUEST) self->watchdog->Enter(cWATCHDOG::kSending, self->timeouts.sendMs);
  else self->watchdog->Enter(cWATCHDOG::kAnswering, self->timeouts.receiveMs);
}

bool iCINTERNET::TimedOut() const { return watchdog && watchdog->Expired(); }

// Past the deadline a call fails however the deadline ended it (cancelled,
// its handle closed, or the socket's own time-out, which Wine reports as
// 10060 or 12030): all of it is the exchange's time-out.
int iCINTERNET::LastError() const {
  const DWORD error = GetLastError();
  return TimedOut() ? ERROR_INTERNET_TIMEOUT : static_cast<int>(error);
}

bool iCINTERNET::Fail(const char* what) {
  lastError = LastError();
  errorText = StrFormat("%s error %u", what, static_cast<unsigned>(lastError));
  return false;
}

void iCINTERNET::CloseRequest() {
  // The watchdog is stopped before the handle is touched, and a handle it closed is not closed twice.
  const bool closed = watchdog && watchdog->Stop();
  watchdog.reset();
  if (closed) requestHandle.Release();
  requestHandle.Reset();
}

bool iCINTERNET::ReadStatus() {
  DWORD status = 0, size = sizeof status;
  if (!WinInetDll().HttpQueryInfoA(requestHandle.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                                   nullptr))
    return Fail("HttpQueryInfo");
  httpStatus = static_cast<int>(status);
  return true;
}

bool iCINTERNET::StatusIsOk() {
  if (!ReadStatus()) return false;
  if (httpStatus == 200) return true;
  errorText = StrFormat("HttpQueryInfo got error status: %d", httpStatus);
  lastError = -1;
  return false;
}

bool iCINTERNET::Connect(const char* url, iINETDATA& data, bool& https) {
  CloseRequest();
  connectHandle.Reset();
  URL_COMPONENTSA parts = {};
  parts.dwStructSize = sizeof parts;
  parts.lpszScheme = data.scheme;
  parts.dwSchemeLength = sizeof data.scheme;
  parts.lpszHostName = data.host;
  parts.dwHostNameLength = sizeof data.host;
  parts.lpszUrlPath = data.path;
  parts.dwUrlPathLength = sizeof data.path;
  parts.lpszExtraInfo = data.extra;
  parts.dwExtraInfoLength = sizeof data.extra;
  if (!WinInetDll().InternetCrackUrlA(url, 0, 0, &parts)) return Fail("InternetCrackUrl");

  connectHandle.Reset(WinInetDll().InternetConnectA(internetHandle.Get(), data.host, parts.nPort, nullptr, nullptr,
                                                    INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(this)));
  if (!connectHandle.Valid()) return Fail("InternetConnect");
  https = SameTextAscii(data.scheme, "https");
  return true;
}

bool iCINTERNET::ApplySecurityFlags() {
  if (!ignoreCaCheck && !ignoreRevocation) return true;
  DWORD security = 0, size = sizeof security;
  if (!WinInetDll().InternetQueryOptionA(requestHandle.Get(), INTERNET_OPTION_SECURITY_FLAGS, &security, &size))
    return Fail("InternetQueryOption");
  if (ignoreCaCheck) security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  if (ignoreRevocation) security |= SECURITY_FLAG_IGNORE_REVOCATION;
  // Whenever a check is skipped these two go with it, as the suite's other
  // programs set them: a back office's certificate is often made for another
  // use, or signed weakly (0x10000, whose name varies with the Windows
  // version).
  security |= SECURITY_FLAG_IGNORE_WEAK_SIGNATURE | SECURITY_FLAG_IGNORE_WRONG_USAGE;
  if (!WinInetDll().InternetSetOptionA(requestHandle.Get(), INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security))
    return Fail("InternetSetOption");
  return true;
}

bool iCINTERNET::ApplyTimeouts(HINTERNET handle) {
  const std::pair<DWORD, DWORD> options[] = {
      {INTERNET_OPTION_CONNECT_TIMEOUT, timeouts.connectMs},
      {INTERNET_OPTION_SEND_TIMEOUT, timeouts.sendMs},
      {INTERNET_OPTION_RECEIVE_TIMEOUT, timeouts.receiveMs},
  };
  for (auto [option, ms] : options) {
    if (ms == 0) continue;
    if (!WinInetDll().InternetSetOptionA(handle, option, &ms, sizeof ms)) return Fail("InternetSetOption");
  }
  return true;
}

bool iCINTERNET::OpenGetUrl(const char* url) {
  // Nothing of WinINet is there to call when the object could not open.
  if (!isOpen) return false;
  if (timeouts.any()) return OpenGetUrlWithTimeouts(url);
  CloseRequest();
  URL_COMPONENTSA parts = {};
  parts.dwStructSize = sizeof parts;
  if (!WinInetDll().InternetCrackUrlA(url, 0, 0, &parts)) return Fail("InternetCrackUrl");
  DWORD flags = kNoCache;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
  requestHandle.Reset(
      WinInetDll().InternetOpenUrlA(internetHandle.Get(), url, nullptr, 0, flags, reinterpret_cast<DWORD_PTR>(this)));
  if (!requestHandle.Valid()) return Fail("InternetOpenUrl");
  return StatusIsOk();
}

// InternetOpenUrl under Wine waits past the time-outs of the Internet handle
// (a silent server held it until it closed), while the same time-outs on a
// request handle end HttpSendRequest in time. So a GET with time-outs opens
// its connection and request itself and gives the time-outs to every handle.
bool iCINTERNET::OpenGetUrlWithTimeouts(const char* url) {
  if (!OpenRequest("GET", url, INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID, true)) return false;
  std::string none;
  if (!SendRequest("", none)) return Fail("HttpSendRequest");
  return StatusIsOk();
}

bool iCINTERNET::OpenRequest(const char* verb, const char* url, DWORD httpsFlags, bool withQuery) {
  if (!ApplyTimeouts(internetHandle.Get())) return false;
  auto data = std::make_unique<iINETDATA>();
  *data = iINETDATA{};
  bool https = false;
  if (!Connect(url, *data, https)) return false;
  if (!ApplyTimeouts(connectHandle.Get())) return false;
  const DWORD flags = INTERNET_FLAG_RELOAD | kNoCache | (https ? httpsFlags : 0);
  const AnsiString object = withQuery ? AnsiString(data->path) + data->extra : AnsiString(data->path);
  requestHandle.Reset(WinInetDll().HttpOpenRequestA(connectHandle.Get(), verb, object.c_str(), nullptr, nullptr,
                                                    nullptr, flags, reinterpret_cast<DWORD_PTR>(this)));
  if (!requestHandle.Valid()) return Fail("HttpOpenRequest");
  if (!ApplyTimeouts(requestHandle.Get())) return false;
  return !https || ApplySecurityFlags();
}

bool iCINTERNET::SendRequest(const AnsiString& headers, std::string& body) {
  if (timeouts.any()) {
    watchdog = std::make_unique<cWATCHDOG>(requestHandle.Get());
    watchdog->Enter(cWATCHDOG::kConnecting, timeouts.connectMs);
  }
  const BOOL sent = WinInetDll().HttpSendRequestA(requestHandle.Get(), headers.empty() ? nullptr : headers.c_str(),
                                                  static_cast<DWORD>(headers.size()), body.empty() ? nullptr : &body[0],
                                                  static_cast<DWORD>(body.size()));
  // Should WinINet not have said the request went out, the answer's total runs from here.
  if (sent && watchdog) watchdog->Enter(cWATCHDOG::kAnswering, timeouts.receiveMs);
  return sent;
}

bool iCINTERNET::OpenPostUrl(const char* url, const FormFields& fields, const FormFiles& files) {
  if (!isOpen) return false;
  const DWORD tick = GetTickCount();
  const AnsiString boundary =
      "---------------" + StrFormat("%lx%lx", static_cast<unsigned long>(tick), static_cast<unsigned long>(tick));
  const AnsiString headers = "Content-Type: multipart/form-data; boundary=" + boundary +
                             "\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.0; Trident/5.0; "
                             "BOIE9;ENGB)\r\n";
  // The form goes to the URL's path alone, without its query.
  if (!OpenRequest("POST", url,
                   INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID,
                   false))
    return false;

  std::string body;
  try {
    body = MultipartBody(boundary, fields, files);
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
  if (!SendRequest(headers, body)) return Fail("HttpSendRequest");
  if (!ReadStatus()) return false;
  if (httpStatus == 200) return true;
  lastError = 0;
  return false;
}

bool iCINTERNET::ReadChunks(const std::function<bool(const char*, DWORD)>& take, size_t limit) {
  if (!requestHandle.Valid()) return false;
  char buffer[1024];
  size_t total = 0;
  while (total < limit) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(1023, limit - total));
    if (watchdog) {
      DWORD available = 0;
      if (!WinInetDll().InternetQueryDataAvailable(requestHandle.Get(), &available, 0, 0)) {
        lastError = LastError();
        return false;
      }
      // Nothing more to come is the end, whenever it is seen; more bytes past the deadline are not taken.
      if (available > 0 && TimedOut()) {
        lastError = ERROR_INTERNET_TIMEOUT;
        return false;
      }
      if (available > 0) want = std::min(want, available);
    }
    DWORD got = 0;
    if (!WinInetDll().InternetReadFile(requestHandle.Get(), buffer, want, &got)) {
      lastError = LastError();
      return false;
    }
    if (got == 0) return true;
    total += got;
    if (!take(buffer, got)) return false;
  }
  return true;
}

bool iCINTERNET::ReadData(AnsiString& body) {
  body.clear();
  return ReadChunks([&](const char* bytes, DWORD count) {
    body.append(bytes, count);
    return true;
  });
}

bool iCINTERNET::ReadData(AnsiString& body, size_t maxBytes) {
  body.clear();
  return ReadChunks(
      [&](const char* bytes, DWORD count) {
        body.append(bytes, count);
        return true;
      },
      maxBytes < SIZE_MAX ? maxBytes + 1 : SIZE_MAX);
}

bool iCINTERNET::ReadData(TStream& stream) {
  int total = 0;
  return ReadChunks([&](const char* bytes, DWORD count) {
    try {
      stream.WriteBuffer(bytes, count);
    } catch (const EStreamError&) {
      return false;
    }
    total += static_cast<int>(count);
    if (onProgress) onProgress(total);
    return true;
  });
}
