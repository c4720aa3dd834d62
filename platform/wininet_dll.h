#pragma once
// The functions of wininet.dll the HTTP client uses, bound at run time from
// the system folder (see system_library.h for why it is not imported).
#include <windows.h>
#include <wininet.h>

#include "platform/scoped_win.h"

struct sWININETDLL {
  decltype(&::InternetAttemptConnect) InternetAttemptConnect = nullptr;
  decltype(&::InternetOpenA) InternetOpenA = nullptr;
  decltype(&::InternetConnectA) InternetConnectA = nullptr;
  decltype(&::InternetCrackUrlA) InternetCrackUrlA = nullptr;
  decltype(&::InternetOpenUrlA) InternetOpenUrlA = nullptr;
  decltype(&::InternetQueryOptionA) InternetQueryOptionA = nullptr;
  decltype(&::InternetSetOptionA) InternetSetOptionA = nullptr;
  decltype(&::InternetReadFile) InternetReadFile = nullptr;
  decltype(&::InternetQueryDataAvailable) InternetQueryDataAvailable = nullptr;
  decltype(&::InternetSetStatusCallbackA) InternetSetStatusCallbackA = nullptr;
  decltype(&::InternetCloseHandle) InternetCloseHandle = nullptr;
  decltype(&::HttpOpenRequestA) HttpOpenRequestA = nullptr;
  decltype(&::HttpSendRequestA) HttpSendRequestA = nullptr;
  decltype(&::HttpQueryInfoA) HttpQueryInfoA = nullptr;
  // Every function above is there; else error says why not.
  bool loaded = false;
  DWORD error = ERROR_SUCCESS;
};

// Loaded on first use, once per process, and kept to its end.
const sWININETDLL& WinInetDll();

// Gives back a handle of wininet.dll, through the bound function.
struct sCLOSEINTERNET {
  static bool Close(HINTERNET h) { return WinInetDll().InternetCloseHandle(h) != FALSE; }
};
// A session, connection or request of wininet.dll.
using cINTERNETHANDLE = cSCOPED<HINTERNET, sCLOSEINTERNET>;
