#pragma once
// Runs a console program without a window, capturing its standard output and
// standard error, and waits for it within a limit. Output on standard error,
// a pipe failure or the limit passing make the run fail; the program itself
// is never stopped.
#include <windows.h>

#include "platform/scoped_win.h"
#include "support/process/process_command.h"
#include "text/ansi_string.h"

// The program is started by its full path, never found by a search; a command
// that does not name one is not started. exitCode, when given, receives the
// program's exit code once it has ended within the limit; the result does not
// depend on it, callers decide.
bool RunExeWait(const sPROCESSCOMMAND& command, AnsiString* stdOut, AnsiString* stdErr, AnsiString* errorText,
                int timeoutSeconds, const char* workingFolder, DWORD* exitCode = nullptr);

// The limit in milliseconds for a time-out in seconds (0 = no limit); with 0
// seconds the text of VEVUVUZIRI decides, when it is set (null when not).
DWORD RunExeLimit(int timeoutSeconds, const char* vevuvuziri);
// The same with this process's VEVUVUZIRI.
DWORD RunExeLimitHere(int timeoutSeconds);
