#include "support/diagnostics/crash_dump.h"

#include <dbghelp.h>

#include <atomic>

#include "platform/scoped_win.h"
#include "platform/system_library.h"
#include "support/diagnostics/logbook.h"
#include "support/security/admin_only_acl.h"
#include "text/text_convert.h"

namespace {

std::atomic<eCRASHEND> g_end{eCRASHEND::kWindowsBox};
std::atomic<bool> g_crashed{false};

// Set at start, before any thread but the first runs; read at the crash.
// Made on first use: the program sets them before this file's globals exist.
struct sDUMPFOLDER {
  std::wstring folder;
  AnsiString whyNone = "no folder for it was set";
};
sDUMPFOLDER& DumpFolder() {
  static sDUMPFOLDER place;
  return place;
}

// Writes the dump; its path, or "" with why not in reason.
AnsiString WriteDump(EXCEPTION_POINTERS* info, AnsiString& reason) {
  if (DumpFolder().folder.empty()) {
    reason = DumpFolder().whyNone;
    return "";
  }
  const AnsiString folder = WideToAnsi(DumpFolder().folder);
  SYSTEMTIME now;
  GetLocalTime(&now);
  const AnsiString path = folder + "\\" + kCrashDumpPrefix +
                          StrFormat("%04u%02u%02u-%02u%02u%02u-%lu.dmp", now.wYear, now.wMonth, now.wDay, now.wHour,
                                    now.wMinute, now.wSecond, GetCurrentProcessId());
  // dbghelp.dll is no known DLL: only the system folder's copy may be loaded.
  const cSYSTEMLIBRARY dbghelp(L"dbghelp.dll");
  const auto writeDump = dbghelp.Function<decltype(&::MiniDumpWriteDump)>("MiniDumpWriteDump");
  if (!writeDump) {
    reason = StrFormat("dbghelp.dll error %lu", dbghelp.Loaded() ? ERROR_PROC_NOT_FOUND : dbghelp.Error());
    return "";
  }
  // Its own list, whatever the folder's: nobody but the administrators reads it.
  cSDDLDESCRIPTOR adminsOnly(kAdministratorsOnlyFileSddl);
  const cSCOPEDHANDLE file(CreateFileW(AnsiToWide(path).c_str(), GENERIC_WRITE, 0, adminsOnly.Attributes(), CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.Valid()) {
    reason = StrFormat("cannot create %s, error %lu", path.c_str(), GetLastError());
    return "";
  }
  MINIDUMP_EXCEPTION_INFORMATION exception = {GetCurrentThreadId(), info, FALSE};
  if (!writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), MiniDumpNormal, &exception, nullptr,
                 nullptr)) {
    reason = StrFormat("MiniDumpWriteDump error %lu", GetLastError());
    DeleteFileW(AnsiToWide(path).c_str());
    return "";
  }
  return path;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  // A second fault, in this thread or another, leaves the first one's dump.
  if (g_crashed.exchange(true)) return EXCEPTION_CONTINUE_SEARCH;
  const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
  const void* address = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionAddress : nullptr;
  AnsiString reason;
  const AnsiString path = WriteDump(info, reason);
  WriteLog(StrFormat("Crash: exception %08lX at %p; ", code, address) +
           (path.empty() ? "no dump written (" + reason + ")" : "dump written to " + path));
  // Ending here gives the process the exception's code, as Windows would.
  return g_end.load() == eCRASHEND::kExit ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void SetCrashDumpFolder(const std::wstring& folder, const AnsiString& whyNone) {
  DumpFolder().folder = folder;
  DumpFolder().whyNone = whyNone;
}

void InstallCrashDump(eCRASHEND end) {
  g_end = end;
  SetUnhandledExceptionFilter(OnUnhandledException);
}
