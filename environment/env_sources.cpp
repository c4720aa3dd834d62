/*
 * Builds the Windows sources: the running executable's path, the all users' application data
 * folder, an administrator test, the version query and a sleep that calls Windows' Sleep. The
 * administrator test counts the process as administrator when the service control manager opens
 * with read, write and execute access.
 */
#include "environment/env_sources.h"
#include "platform/module_path.h"

#include <shlobj.h>

#include "text/text_convert.h"

namespace {

AnsiString CommonAppData() {
  wchar_t path[MAX_PATH + 1] = {0};
  // A failed folder lookup gives an empty text, which the header marks as unknown.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return AnsiString();
  return WideToAnsi(path);
}

bool CanOpenServiceManager() {
  using OpenScm = SC_HANDLE(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  using CloseScm = BOOL(WINAPI*)(SC_HANDLE);
  // The functions are looked up at run time, loading Advapi32 only if it is not already loaded;
  // any missing piece answers false.
  HMODULE advapi = GetModuleHandleA("Advapi32.dll");
  if (!advapi) advapi = LoadLibraryA("Advapi32.dll");
  if (!advapi) return false;
  auto open = reinterpret_cast<OpenScm>(reinterpret_cast<void*>(GetProcAddress(advapi, "OpenSCManagerA")));
  auto close = reinterpret_cast<CloseScm>(reinterpret_cast<void*>(GetProcAddress(advapi, "CloseServiceHandle")));
  if (!open || !close) return false;
  SC_HANDLE h = open(nullptr, nullptr, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
  if (!h) return false;
  close(h);
  return true;
}

bool QueryVersion(OSVERSIONINFOEXA& info) {
  info = OSVERSIONINFOEXA{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info)) != FALSE;
}

}  // namespace

sENVSOURCES sENVSOURCES::Windows() {
  sENVSOURCES s;
  s.exePath = RunningExePath();
  s.commonAppData = CommonAppData();
  s.isAdmin = CanOpenServiceManager;
  s.queryVersion = QueryVersion;
  s.sleep = [](DWORD ms) { Sleep(ms); };
  return s;
}
