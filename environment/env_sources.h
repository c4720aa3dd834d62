#pragma once
// Where the environment takes the facts of the machine from. The program
// uses Windows' own answers; a test points them at folders and registry keys
// of its own.
#include <windows.h>

#include <functional>

#include "text/ansi_string.h"

struct sENVSOURCES {
  AnsiString exePath;        // full path of the running executable
  AnsiString commonAppData;  // all users' application data folder; "" when unknown
  HKEY localMachine = HKEY_LOCAL_MACHINE;
  HKEY currentUser = HKEY_CURRENT_USER;
  // The service control manager can be opened with full access.
  std::function<bool()> isAdmin;
  // GetVersionEx with the extended structure; false when the query fails.
  std::function<bool(OSVERSIONINFOEXA&)> queryVersion;
  std::function<void(DWORD ms)> sleep;

  static sENVSOURCES Windows();
};
