#include "platform/system_library.h"

#include <string>

cSYSTEMLIBRARY::cSYSTEMLIBRARY(const wchar_t* name) {
  wchar_t system[MAX_PATH + 1] = {0};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length > MAX_PATH) {
    error = length ? ERROR_BUFFER_OVERFLOW : GetLastError();
    return;
  }
  // With the altered search path, what the library itself needs is looked
  // for beside it, in the system folder, first as well.
  module.Reset(LoadLibraryExW((std::wstring(system) + L"\\" + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!module.Valid()) error = GetLastError();
}
