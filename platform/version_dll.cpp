/*
 * Binds version.dll's three functions once per process from the system folder's copy, and keeps
 * why binding failed.
 */
#include "platform/version_dll.h"

#include "platform/system_library.h"

const sVERSIONDLL& VersionDll() {
  // Static, so the library stays loaded for as long as the bound pointers may be called.
  static const cSYSTEMLIBRARY library(L"version.dll");
  static const sVERSIONDLL functions = [] {
    sVERSIONDLL f;
    f.GetFileVersionInfoSizeA = library.Function<decltype(f.GetFileVersionInfoSizeA)>("GetFileVersionInfoSizeA");
    f.GetFileVersionInfoA = library.Function<decltype(f.GetFileVersionInfoA)>("GetFileVersionInfoA");
    f.VerQueryValueA = library.Function<decltype(f.VerQueryValueA)>("VerQueryValueA");
    f.loaded = f.GetFileVersionInfoSizeA && f.GetFileVersionInfoA && f.VerQueryValueA;
    // The load's own error comes first; a loaded library missing any export gives
    // ERROR_PROC_NOT_FOUND.
    f.error = !library.Loaded() ? library.Error() : f.loaded ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
    return f;
  }();
  return functions;
}
