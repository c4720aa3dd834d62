#include "platform/library_search.h"

#include <windows.h>

void HardenLibrarySearch() {
  // XP SP1 and later: an empty text removes the current folder from the
  // search order of LoadLibrary.
  SetDllDirectoryW(L"");
  // SearchPath's own order (the current folder first) changes only where
  // Windows offers it (XP SP2 with an update, Vista SP2 and later);
  // permanent, so no later call can turn it back.
  using SearchModeFn = BOOL(WINAPI*)(DWORD);
  const auto setSearchPathMode = reinterpret_cast<SearchModeFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetSearchPathMode")));
  if (setSearchPathMode) setSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
}
