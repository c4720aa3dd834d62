/*
 * Wraps WinINet in a client that opens one session when constructed, then serves a GET or a
 * multipart form POST and reads its answer. Connect cracks the URL into an iINETDATA and opens
 * connectHandle. The open methods create requestHandle, send, and check the status for 200, after
 * which ReadData pulls the body through ReadChunks. A failing step records lastError, errorText or
 * both on the object and returns false, so a caller checks isOpen, then the open call, then the
 * read.
 */
#include "support/internet.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "support/text_convert.h"

namespace {

// Throws std::runtime_error naming the path; MultipartBody passes it on and OpenPostUrl turns it
// into errorText.
std::string ReadWholeFile(const AnsiString& path) {
  TMemoryStream file;
  if (!file.LoadFromFile(path)) throw std::runtime_error("Cannot open file \"" + path + "\"");
  return file.Bytes();
}

}  // namespace

// Each byte is read as unsigned, so one above 127 prints as two hex digits: a space becomes "%20"
// and 0xE9 becomes "%e9".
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

// Fields come first, in the map's key order and with URL-encoded values, then each file's raw
// bytes; the closing boundary ends in "--" with no line break after it.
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

// On any failure isOpen stays false with lastError and errorText set, and internetHandle stays
// null if InternetAttemptConnect fails.
iCINTERNET::iCINTERNET() {
  if (InternetAttemptConnect(0) != ERROR_SUCCESS) {
    lastError = static_cast<int>(GetLastError());
    errorText = StrFormat("InternetAttemptConnect error %u", static_cast<unsigned>(lastError));
    return;
  }
  internetHandle = InternetOpenA("Corvanel", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!internetHandle) {
    lastError = static_cast<int>(GetLastError());
    errorText = StrFormat("InternetOpen error %u", static_cast<unsigned>(lastError));
    return;
  }
  isOpen = true;
}

// Children close before the session handle they were made from.
iCINTERNET::~iCINTERNET() {
  if (requestHandle) InternetCloseHandle(requestHandle);
  if (connectHandle) InternetCloseHandle(connectHandle);
  if (internetHandle) InternetCloseHandle(internetHandle);
}

// Always returns false, so callers can end a step with return Fail(...).
bool iCINTERNET::Fail(const char* what) {
  lastError = static_cast<int>(GetLastError());
  errorText = StrFormat("%s error %u", what, static_cast<unsigned>(lastError));
  return false;
}

// Nulling the handle keeps the next CloseRequest or the destructor from closing it twice.
void iCINTERNET::CloseRequest() {
  if (requestHandle) InternetCloseHandle(requestHandle);
  requestHandle = nullptr;
}

bool iCINTERNET::ReadStatus() {
  DWORD status = 0, size = sizeof status;
  if (!HttpQueryInfoA(requestHandle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    return Fail("HttpQueryInfo");
  httpStatus = static_cast<int>(status);
  return true;
}

bool iCINTERNET::StatusIsOk() {
  if (!ReadStatus()) return false;
  if (httpStatus == 200) return true;
  errorText = StrFormat("HttpQueryInfo got error status: %d", httpStatus);
  // -1 marks a non-200 answer rather than a Windows error code.
  lastError = -1;
  return false;
}

// Closes any previous request and connection first. Each part gets its buffer and size so
// InternetCrackUrlA copies into data, and nPort comes back as the URL's port or its scheme's
// default.
bool iCINTERNET::Connect(const char* url, iINETDATA& data, bool& https) {
  CloseRequest();
  if (connectHandle) InternetCloseHandle(connectHandle);
  connectHandle = nullptr;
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
  if (!InternetCrackUrlA(url, 0, 0, &parts)) return Fail("InternetCrackUrl");

  connectHandle =
      InternetConnectA(internetHandle, data.host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1);
  if (!connectHandle) return Fail("InternetConnect");
  https = SameTextAscii(data.scheme, "https");
  return true;
}

bool iCINTERNET::ApplySecurityFlags() {
  if (!ignoreCaCheck && !ignoreRevocation) return true;
  DWORD security = 0, size = sizeof security;
  // The current flags are read first so that those already set stay.
  if (!InternetQueryOptionA(requestHandle, INTERNET_OPTION_SECURITY_FLAGS, &security, &size))
    return Fail("InternetQueryOption");
  if (ignoreCaCheck) security |= 0x100;
  if (ignoreRevocation) security |= 0x80;
  // These two go in whenever either check is skipped.
  security |= 0x10000 | 0x200;
  if (!InternetSetOptionA(requestHandle, INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security))
    return Fail("InternetSetOption");
  return true;
}

bool iCINTERNET::ApplyTimeouts(HINTERNET handle) {
  const std::pair<DWORD, DWORD> options[] = {
      {INTERNET_OPTION_CONNECT_TIMEOUT, timeouts.connectMs},
      {INTERNET_OPTION_SEND_TIMEOUT, timeouts.sendMs},
      {INTERNET_OPTION_RECEIVE_TIMEOUT, timeouts.receiveMs},
  };
  // A zero time-out is skipped and leaves WinINet's default; ms is a local copy whose address is
  // passed.
  for (auto [option, ms] : options) {
    if (ms == 0) continue;
    if (!InternetSetOptionA(handle, option, &ms, sizeof ms)) return Fail("InternetSetOption");
  }
  return true;
}

bool iCINTERNET::OpenGetUrl(const char* url) {
  if (timeouts.any()) return OpenGetUrlWithTimeouts(url);
  CloseRequest();
  URL_COMPONENTSA parts = {};
  parts.dwStructSize = sizeof parts;
  if (!InternetCrackUrlA(url, 0, 0, &parts)) return Fail("InternetCrackUrl");
  DWORD flags = 0;
  // Only https adds the secure flag and the flag that ignores a certificate name mismatch.
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags = INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
  requestHandle = InternetOpenUrlA(internetHandle, url, nullptr, 0, flags, 1);
  if (!requestHandle) return Fail("InternetOpenUrl");
  return StatusIsOk();
}

// InternetOpenUrl under Wine waits past the time-outs of the Internet handle
// (a silent server held it until it closed), while the same time-outs on a
// request handle end HttpSendRequest in time. So a GET with time-outs opens
// its connection and request itself and gives the time-outs to every handle.
bool iCINTERNET::OpenGetUrlWithTimeouts(const char* url) {
  if (!ApplyTimeouts(internetHandle)) return false;
  // iINETDATA holds six 1024-byte arrays, so it is kept on the heap and zeroed.
  auto data = std::make_unique<iINETDATA>();
  *data = iINETDATA{};
  bool https = false;
  if (!Connect(url, *data, https)) return false;
  if (!ApplyTimeouts(connectHandle)) return false;
  DWORD flags = INTERNET_FLAG_RELOAD;
  if (https) flags |= INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
  // The GET keeps its query: path "/a" and extra "?b=1" give "/a?b=1".
  const AnsiString object = AnsiString(data->path) + data->extra;
  requestHandle = HttpOpenRequestA(connectHandle, "GET", object.c_str(), nullptr, nullptr, nullptr, flags, 1);
  if (!requestHandle) return Fail("HttpOpenRequest");
  // The request handle gets the time-outs too, before anything is sent.
  if (!ApplyTimeouts(requestHandle)) return false;
  if (https && !ApplySecurityFlags()) return false;
  if (!HttpSendRequestA(requestHandle, nullptr, 0, nullptr, 0)) return Fail("HttpSendRequest");
  return StatusIsOk();
}

bool iCINTERNET::OpenPostUrl(const char* url, const FormFields& fields, const FormFiles& files) {
  const DWORD tick = GetTickCount();
  // The tick is printed twice in hex: tick 0x1a2b gives "---------------1a2b1a2b".
  const AnsiString boundary =
      "---------------" + StrFormat("%lx%lx", static_cast<unsigned long>(tick), static_cast<unsigned long>(tick));
  const AnsiString headers = "Content-Type: multipart/form-data; boundary=" + boundary +
                             "\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.0; Trident/5.0; "
                             "BOIE9;ENGB)\r\n";
  auto data = std::make_unique<iINETDATA>();
  *data = iINETDATA{};
  bool https = false;
  if (!Connect(url, *data, https)) return false;
  DWORD flags = INTERNET_FLAG_RELOAD;
  if (https)
    flags |= INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID;
  // Unlike the timed GET, the POST sends the path alone, without the query.
  requestHandle = HttpOpenRequestA(connectHandle, "POST", data->path, nullptr, nullptr, nullptr, flags, 1);
  if (!requestHandle) return Fail("HttpOpenRequest");
  if (https && !ApplySecurityFlags()) return false;

  std::string body;
  try {
    // A file that cannot be read ends the POST with its message in errorText and lastError
    // untouched.
    body = MultipartBody(boundary, fields, files);
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
  if (!HttpSendRequestA(requestHandle, headers.c_str(), static_cast<DWORD>(headers.size()), &body[0],
                        static_cast<DWORD>(body.size())))
    return Fail("HttpSendRequest");
  if (!ReadStatus()) return false;
  if (httpStatus == 200) return true;
  // A non-200 POST keeps httpStatus and sets lastError to 0, unlike the -1 that StatusIsOk sets.
  lastError = 0;
  return false;
}

// Reads at most 1023 bytes per call. It returns true at the end (0 bytes read) or at limit, and
// false when a read fails (setting only lastError) or when take refuses.
bool iCINTERNET::ReadChunks(const std::function<bool(const char*, DWORD)>& take, size_t limit) {
  char buffer[1024];
  size_t total = 0;
  while (total < limit) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(1023, limit - total));
    DWORD got = 0;
    if (!InternetReadFile(requestHandle, buffer, want, &got)) {
      lastError = static_cast<int>(GetLastError());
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
  // One byte past maxBytes shows the body is longer, so maxBytes 10 reads up to 11; SIZE_MAX is
  // kept as is so the limit cannot wrap to 0.
  return ReadChunks(
      [&](const char* bytes, DWORD count) {
        body.append(bytes, count);
        return true;
      },
      maxBytes < SIZE_MAX ? maxBytes + 1 : SIZE_MAX);
}

bool iCINTERNET::ReadData(TStream& stream) {
  int total = 0;
  // A stream write error stops the read with false; onProgress gets the running total after each
  // chunk.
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
