#pragma once
// The functions of version.dll the tool uses, bound at run time from the
// system folder (see system_library.h for why it is not imported).
#include <windows.h>

struct sVERSIONDLL {
  decltype(&::GetFileVersionInfoSizeA) GetFileVersionInfoSizeA = nullptr;
  decltype(&::GetFileVersionInfoA) GetFileVersionInfoA = nullptr;
  decltype(&::VerQueryValueA) VerQueryValueA = nullptr;
  // Every function above is there; else error says why not.
  bool loaded = false;
  DWORD error = ERROR_SUCCESS;
};

// Loaded on first use, once per process, and kept to its end.
const sVERSIONDLL& VersionDll();
