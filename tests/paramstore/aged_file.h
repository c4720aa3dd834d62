#pragma once
// Leftovers of saves that died: a temporary file untouched for hours.
#include <windows.h>

#include "text/text_convert.h"

namespace rxtest {

// Puts the file's last change the given number of hours back.
inline void AgeFile(const AnsiString& path, int hours) {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  ULARGE_INTEGER u;
  u.LowPart = t.dwLowDateTime;
  u.HighPart = t.dwHighDateTime;
  u.QuadPart -= static_cast<unsigned long long>(hours) * 60 * 60 * 10000000;
  t.dwLowDateTime = u.LowPart;
  t.dwHighDateTime = u.HighPart;
  HANDLE h = CreateFileW(AnsiToWide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
}

}  // namespace rxtest
