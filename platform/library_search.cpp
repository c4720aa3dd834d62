#include "platform/library_search.h"

#include <windows.h>

void HardenLibrarySearch() {
  // XP SP1 and later: a folder set here takes the current folder's place in
  // the search order of LoadLibrary. The system folder, searched anyway,
  // adds nothing; an empty text would do the same on Windows, but Wine reads
  // it as none set and keeps the current folder.
  wchar_t system[MAX_PATH + 1] = {0};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  SetDllDirectoryW(length > 0 && length <= MAX_PATH ? system : L"");
  // SearchPath's own order (the current folder first) changes only where
  // Windows offers it (XP SP2 with an update, Vista SP2 and later);
  // permanent, so no later call can turn it back.
  using SearchModeFn = BOOL(WINAPI*)(DWORD);
  const auto setSearchPathMode = reinterpret_cast<SearchModeFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetSearchPathMode")));
  if (setSearchPathMode) setSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
}
