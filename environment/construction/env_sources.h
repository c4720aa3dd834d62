#pragma once
// Where the environment finds the machine's files and settings. The program
// uses Windows' own answers; a test points them at folders and registry keys
// of its own. (What the environment asks Windows, whether it runs as an
// administrator and which version, is in the system call table.)
#include <windows.h>

#include "text/ansi_string.h"

struct sENVSOURCES {
  AnsiString exePath;        // full path of the running executable
  AnsiString commonAppData;  // all users' application data folder; "" when unknown
  HKEY localMachine = HKEY_LOCAL_MACHINE;
  HKEY currentUser = HKEY_CURRENT_USER;

  static sENVSOURCES Windows();
};
