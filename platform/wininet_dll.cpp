/*
 * Binds the fourteen wininet.dll functions the HTTP client calls, once per process, from the
 * system folder's copy.
 */
#include "platform/wininet_dll.h"

#include "platform/system_library.h"

const sWININETDLL& WinInetDll() {
  // The static library stays loaded to the process's end, so every bound pointer stays callable.
  static const cSYSTEMLIBRARY library(L"wininet.dll");
  static const sWININETDLL functions = [] {
    sWININETDLL f;
// RX_BIND(InternetReadFile) becomes f.InternetReadFile =
// library.Function<decltype(f.InternetReadFile)>("InternetReadFile"), so each field's name is also
// the export looked up.
#define RX_BIND(name) f.name = library.Function<decltype(f.name)>(#name)
    RX_BIND(InternetAttemptConnect);
    RX_BIND(InternetOpenA);
    RX_BIND(InternetConnectA);
    RX_BIND(InternetCrackUrlA);
    RX_BIND(InternetOpenUrlA);
    RX_BIND(InternetQueryOptionA);
    RX_BIND(InternetSetOptionA);
    RX_BIND(InternetReadFile);
    RX_BIND(InternetQueryDataAvailable);
    RX_BIND(InternetSetStatusCallbackA);
    RX_BIND(InternetCloseHandle);
    RX_BIND(HttpOpenRequestA);
    RX_BIND(HttpSendRequestA);
    RX_BIND(HttpQueryInfoA);
#undef RX_BIND
    // One missing export leaves loaded false even though the others stay bound.
    f.loaded = f.InternetAttemptConnect && f.InternetOpenA && f.InternetConnectA && f.InternetCrackUrlA &&
               f.InternetOpenUrlA && f.InternetQueryOptionA && f.InternetSetOptionA && f.InternetReadFile &&
               f.InternetQueryDataAvailable && f.InternetSetStatusCallbackA && f.InternetCloseHandle &&
               f.HttpOpenRequestA && f.HttpSendRequestA && f.HttpQueryInfoA;
    f.error = !library.Loaded() ? library.Error() : f.loaded ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
    return f;
  }();
  return functions;
}
