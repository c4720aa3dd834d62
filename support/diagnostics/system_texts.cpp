/*
 * Turns Windows error codes and file version resources into display text. On every failure it
 * gives a fixed fallback text instead of failing.
 */
#include "support/diagnostics/system_texts.h"
#include "platform/module_path.h"
#include "platform/version_dll.h"

#include <windows.h>

#include <exception>
#include <vector>

AnsiString SystemErrorText(int code) {
  char* buffer = nullptr;
  // Without IGNORE_INSERTS every text with a %1 in it fails for want of arguments.
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n =
      FormatMessageA(flags, nullptr, static_cast<DWORD>(code), 0x0400, reinterpret_cast<char*>(&buffer), 0, nullptr);
  AnsiString result;
  // An empty or failed lookup gives the fallback text. System texts end in a line break, which
  // TrimText removes.
  if (n > 0 && buffer && buffer[0]) result = StrFormat("#%d %s", code, buffer);
  else result = StrFormat("System error #%d", code);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER, Windows allocates the text with LocalAlloc, so it is
  // released here.
  if (buffer) LocalFree(buffer);
  return TrimText(result);
}

AnsiString FileVersionText(const char* file) {
  AnsiString name;
  if (file) {
    name = file;
  } else {
    name = RunningExePath();
  }
  AnsiString result = "Undefined";
  const sVERSIONDLL& dll = VersionDll();
  // Without the version library no query can be made, so the text carries the library's load
  // error.
  if (!dll.loaded) return result + StrFormat(", error %lu", static_cast<unsigned long>(dll.error));
  try {
    DWORD handle = 0;
    DWORD size = dll.GetFileVersionInfoSizeA(name.c_str(), &handle);
    if (size == 0) return result;
    std::vector<char> block(size);
    if (!dll.GetFileVersionInfoA(name.c_str(), 0, size, block.data())) {
      result += StrFormat(", error %lu", GetLastError());
      return result;
    }
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!dll.VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &len) || !info) {
      result += StrFormat(", error %lu", GetLastError());
      return result;
    }
    result = StrFormat("%d.%d.", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS)) +
             StrFormat("%d.%d", HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
  } catch (const std::exception& e) {
    result += StrFormat(", error: %s", e.what());
  }
  return result;
}
