#pragma once
// A library of Windows itself, loaded from the system folder by its full
// path. Windows looks for a library that is not one of its known DLLs in the
// exe's folder (a downloads folder, a USB stick) before its own folder, and,
// unless told otherwise, in the current folder: whatever is left there under
// that name would run in the administrator's process. So such a library is
// never imported by the exe nor loaded by its bare name.
#include <windows.h>

#include "platform/scoped_win.h"

class cSYSTEMLIBRARY {
 public:
  // name: the file's name, "version.dll" say.
  explicit cSYSTEMLIBRARY(const wchar_t* name);
  cSYSTEMLIBRARY(const cSYSTEMLIBRARY&) = delete;
  cSYSTEMLIBRARY& operator=(const cSYSTEMLIBRARY&) = delete;

  bool Loaded() const { return module.Valid(); }
  // Why it could not be loaded; ERROR_SUCCESS when it was.
  DWORD Error() const { return error; }

  // The exported function as F (declare it with decltype(&::Name)); null
  // when the library or the function is missing.
  template <typename F>
  F Function(const char* name) const {
    return Loaded() ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module.Get(), name))) : nullptr;
  }

 private:
  cMODULE module;
  DWORD error = ERROR_SUCCESS;
};
