#pragma once
// A small HTTP client over WinINet: one object serves one exchange, a GET of
// a URL or a multipart form POST, and then reads the answer. Failures leave
// a Windows error code and a text in the object.
#include <windows.h>
#include <wininet.h>

#include <functional>
#include <map>

#include "platform/streams.h"
#include "support/ansi_string.h"

struct cFILEINFO {
  AnsiString fileName;  // the name the server is told
  AnsiString path;      // where the bytes are read from
};

using FormFields = std::map<AnsiString, AnsiString>;
using FormFiles = std::multimap<AnsiString, cFILEINFO>;

// A URL cracked into its parts, for one POST.
struct iINETDATA {
  char scheme[1024];
  char host[1024];
  char user[1024];
  char password[1024];
  char path[1024];
  char extra[1024];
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
  bool ReadData(TStream& stream);

  HINTERNET internetHandle = nullptr;
  HINTERNET connectHandle = nullptr;
  AnsiString proxy;
  bool isOpen = false;
  bool ignoreCaCheck = false;
  bool ignoreRevocation = false;
  int lastError = 0;
  int httpStatus = 0;
  AnsiString errorText;
  HINTERNET requestHandle = nullptr;
  std::function<void(int totalBytes)> onProgress;

 private:
  bool Fail(const char* what);
  bool ReadStatus();
  void CloseRequest();
  // Reads the answer chunk by chunk until its end; take says whether to go on.
  bool ReadChunks(const std::function<bool(const char*, DWORD)>& take);
};

// Every byte but letters, digits and "-._~" as "%xx" in lower-case hexadecimal.
AnsiString UrlEncode(const AnsiString& value);

// The multipart body of a form, with its boundary; raises on a file that cannot be read.
std::string MultipartBody(const AnsiString& boundary, const FormFields& fields, const FormFiles& files);
