#pragma once
// A small HTTP client over WinINet: one object serves one exchange, a GET of
// a URL or a multipart form POST, and then reads the answer. Failures leave
// a Windows error code and a text in the object.
#include <windows.h>
#include <wininet.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/streams.h"
#include "platform/wininet_dll.h"
#include "text/ansi_string.h"

struct cFILEINFO {
  AnsiString fileName;  // the name the server is told
  AnsiString path;      // where the bytes are read from
};

using FormFields = std::map<AnsiString, AnsiString>;
using FormFiles = std::multimap<AnsiString, cFILEINFO>;

// A URL cracked into its parts, for one request.
struct iINETDATA {
  char scheme[1024];
  char host[1024];
  char user[1024];
  char password[1024];
  char path[1024];
  char extra[1024];
};

// Time-outs of an exchange in milliseconds, each the total of its phase:
// connecting, sending the request, and the whole answer from the moment the
// request was sent to its last byte read, however slowly it comes. 0 leaves
// WinINet's own time-out of each socket operation and no total.
struct iINETTIMEOUTS {
  DWORD connectMs = 0;
  DWORD sendMs = 0;
  DWORD receiveMs = 0;
  bool any() const { return connectMs || sendMs || receiveMs; }
};

class iCINTERNET {
 public:
  iCINTERNET();
  ~iCINTERNET();
  iCINTERNET(const iCINTERNET&) = delete;
  iCINTERNET& operator=(const iCINTERNET&) = delete;

  bool OpenGetUrl(const char* url);
  bool OpenPostUrl(const char* url, const FormFields& fields, const FormFiles& files);
  bool ReadData(AnsiString& body);
  // Reads no further than one byte past maxBytes: a body longer than maxBytes
  // means the answer is longer, and the rest of it is never read.
  bool ReadData(AnsiString& body, size_t maxBytes);
  bool ReadData(TStream& stream);

  cINTERNETHANDLE internetHandle;
  cINTERNETHANDLE connectHandle;
  AnsiString proxy;
  bool isOpen = false;
  bool ignoreCaCheck = false;
  bool ignoreRevocation = false;
  // Honoured by OpenGetUrl, OpenPostUrl and the ReadData that follows them;
  // all 0 unless a caller sets them. An exchange that overruns one fails
  // with lastError ERROR_INTERNET_TIMEOUT.
  iINETTIMEOUTS timeouts;
  int lastError = 0;
  int httpStatus = 0;
  AnsiString errorText;
  cINTERNETHANDLE requestHandle;
  std::function<void(int totalBytes)> onProgress;

 private:
  class cWATCHDOG;
  // The deadline of the exchange in progress, while timeouts are set.
  std::unique_ptr<cWATCHDOG> watchdog;
  static void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength);
  bool TimedOut() const;
  // The last error, or ERROR_INTERNET_TIMEOUT once the exchange is past its deadline.
  int LastError() const;
  bool Fail(const char* what);
  bool ReadStatus();
  // Reads the status; any but 200 fails with lastError -1 and the status in errorText.
  bool StatusIsOk();
  void CloseRequest();
  // Cracks the URL into data and opens connectHandle to its host; says whether it is https.
  bool Connect(const char* url, iINETDATA& data, bool& https);
  // Sets the certificate checks to skip on requestHandle, as ignoreCaCheck and ignoreRevocation say.
  bool ApplySecurityFlags();
  bool ApplyTimeouts(HINTERNET handle);
  bool OpenGetUrlWithTimeouts(const char* url);
  // Opens the session's connection to url's host and a request for verb on
  // it (with url's query where withQuery), the time-outs given to every
  // handle, and httpsFlags added for https.
  bool OpenRequest(const char* verb, const char* url, DWORD httpsFlags, bool withQuery);
  // HttpSendRequest on requestHandle, under a watchdog when timeouts are set.
  bool SendRequest(const AnsiString& headers, std::string& body);
  // Reads the answer chunk by chunk until its end or until limit bytes have
  // come; take says whether to go on. Under a watchdog, reads only what has
  // come and fails once the answer is past its deadline.
  bool ReadChunks(const std::function<bool(const char*, DWORD)>& take, size_t limit = SIZE_MAX);
};

// Every byte but letters, digits and "-._~" as "%xx" in lower-case hexadecimal.
AnsiString UrlEncode(const AnsiString& value);

// The multipart body of a form, with its boundary; raises on a file that cannot be read.
std::string MultipartBody(const AnsiString& boundary, const FormFields& fields, const FormFiles& files);
