#pragma once
// What a crash leaves behind: a minidump of the process, readable by the
// administrators alone, in the tool's own folder, and one logbook line
// naming it. A vendor library that faults inside a call is the likely cause
// on a store's computer, and without the dump nobody could tell which. The
// dump holds the process's memory, so it goes nowhere else: a run without
// that folder (one without an administrator's rights) writes none.
#include <windows.h>

#include <string>

#include "text/ansi_string.h"

enum class eCRASHEND {
  kWindowsBox,  // Windows goes on as it would without the tool's filter (its box, if any)
  kExit,        // the process ends at once with the exception's code: nobody is there to answer a box
};

// Installs the process's unhandled-exception filter; call it first thing.
void InstallCrashDump(eCRASHEND end);
// The folder dumps go to (the tool's folder, checked), or "" and why there is
// none, for the logbook's crash line. Call it at start, before other threads run.
void SetCrashDumpFolder(const std::wstring& folder, const AnsiString& whyNone);

// The file name a dump takes: rondex-install-<yyyymmdd>-<hhmmss>-<pid>.dmp.
// For tests, which look for it.
constexpr const char* kCrashDumpPrefix = "rondex-install-";
