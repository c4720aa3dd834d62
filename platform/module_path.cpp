#include "platform/module_path.h"

#include <windows.h>

#include <vector>

#include "text/text_convert.h"

AnsiString RunningExePath() {
  // A path longer than the buffer comes back cut off with the full size; grow and ask again.
  for (DWORD size = MAX_PATH + 1; size <= 32768; size *= 2) {
    std::vector<wchar_t> path(size, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), size);
    if (n == 0) return AnsiString();
    if (n < size) return WideToAnsi(std::wstring(path.data(), n));
  }
  return AnsiString();
}
