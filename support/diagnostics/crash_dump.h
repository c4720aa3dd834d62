#pragma once
// What a crash leaves behind: a minidump of the process and one logbook line
// naming it, in the folder the logbook writes to (the system's temporary
// folder before the environment has named one). A vendor library that faults
// inside a call is the likely cause on a store's computer, and without the
// dump nobody could tell which.
#include <windows.h>

enum class eCRASHEND {
  kWindowsBox,  // Windows goes on as it would without the tool's filter (its box, if any)
  kExit,        // the process ends at once with the exception's code: nobody is there to answer a box
};

// Installs the process's unhandled-exception filter; call it first thing.
void InstallCrashDump(eCRASHEND end);

// The file name a dump takes: rondex-install-<yyyymmdd>-<hhmmss>-<pid>.dmp.
// For tests, which look for it.
constexpr const char* kCrashDumpPrefix = "rondex-install-";
