#pragma once
// Times as the suite keeps them: days as a double, counted like the form
// library's dates from 30 December 1899, and Windows' FILETIME, counted in
// 100 ns units from 1601.
#include <windows.h>

inline constexpr double kFileTimeUnitsPerDay = 864000000000.0;
inline constexpr double kMillisecondsPerDay = 86400000.0;
inline constexpr double kDaysFrom1601To1899 = 109205.0;

inline ULONGLONG FileTimeUnits(const FILETIME& ft) {
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  return t.QuadPart;
}
