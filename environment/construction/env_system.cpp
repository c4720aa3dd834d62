// Facts of the running Windows: user, version and elevation.
#include "environment/settings/env_constants.h"
#include "environment/idriver_srv.h"
#include "support/diagnostics/message_box.h"
#include "platform/scoped_win.h"
#include "platform/system_calls.h"

void cENVIRON::ReadUserName() {
  DWORD size = 0;
  // A first call with no buffer only reports the needed size, which counts the terminating null; a
  // size of zero leaves the name as "Default".
  GetUserNameA(nullptr, &size);
  if (size == 0) {
    UserName = "Default";
    return;
  }
  AnsiString name(size, '\0');
  // On failure UserName keeps its previous value and the Windows error goes to the logbook.
  if (!GetUserNameA(&name[0], &size)) {
    WriteLogError("GetUserName", static_cast<int>(GetLastError()));
    return;
  }
  // Cuts the text at the first null, dropping the terminator the buffer size counted.
  name.resize(strnlen(name.c_str(), name.size()));
  UserName = name;
}

void cENVIRON::get_osversion() {
  OSVERSIONINFOEXA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  // The query goes through the system call table; a failure is a start-up failure handled by role.
  if (!SysCalls().queryVersion(info)) {
    AnsiString text = StrFormat("GetVersionEx FAILURE, error %lu", GetLastError());
    WriteLog(text);
    StartupFailure(text, "cENVIRON::get_osversion", kLineVersionUnknown);
    return;
  }
  // Only NT-family Windows of major version 5 or later is accepted; anything else is reported and
  // the program ends.
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 5) {
    OsPlatform = static_cast<int>(info.dwPlatformId);
    OsMajor = static_cast<int>(info.dwMajorVersion);
    return;
  }
  WriteLog("Operating System not supported!");
  ShowMessageBox("Operating System not supported!", MB_ICONWARNING | MB_TOPMOST);
  TerminateWithLog("cENVIRON::get_osversion", kLineWindowsUnsupported);
}

void cENVIRON::ReadElevation() {
  // Elevation is -1 below major version 6, 0 when the query fails, otherwise 1 for an elevated
  // token and 0 for one that is not.
  if (OsMajor < 6) {
    Elevation = -1;
    return;
  }
  // TokenElevation exists from Windows 6 on; this path runs only there.
  const int kTokenElevation = 20;
  HANDLE token = nullptr;
  cAUTOHANDLE owner(&token);
  DWORD elevated = 0, size = 0;
  bool ok = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
            GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(kTokenElevation), &elevated,
                                sizeof elevated, &size);
  DWORD error = ok ? 0 : GetLastError();
  if (!ok) {
    WriteLog(StrFormat("Failed to get elevation level, error %lu", error));
    Elevation = 0;
    return;
  }
  Elevation = elevated ? 1 : 0;
}
