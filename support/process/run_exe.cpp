/*
 * Starts a command by its full path without a window and, when timeoutSeconds is not negative,
 * gives it pipes for standard output and error, then polls it every 10 ms until it ends or the
 * limit passes. A negative timeoutSeconds starts it without pipes and returns once CreateProcessA
 * succeeds. Standard error is drained first on each pass, and any text there fails the run. The
 * limit comes from RunExeLimitHere.
 */
#include "support/process/run_exe.h"

#include <cstdlib>

namespace {

// A pipe to the child: the write end is inherited, the read end stays ours
// alone. False, with the text of the failing call, when it cannot be made.
bool MakeChildPipe(HANDLE& read, HANDLE& write, AnsiString& errorText) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  if (!CreatePipe(&read, &write, &sa, 0)) {
    errorText = StrFormat("CreatePipe() error %u", static_cast<unsigned>(GetLastError()));
    return false;
  }
  // The child is started with inheritance on, so clearing this flag leaves it only the write end.
  if (!SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0)) {
    errorText = StrFormat("SetHandleInformation() error %u", static_cast<unsigned>(GetLastError()));
    return false;
  }
  return true;
}

// Reads what a peek shows is there, never more, so the read cannot block.
bool Drain(HANDLE readEnd, AnsiString& target, DWORD& error) {
  DWORD available = 0;
  if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) {
    error = GetLastError();
    return false;
  }
  DWORD total = 0;
  // With 300 bytes waiting, the first read takes 256 and the second takes 44; 44 is less than a
  // chunk, so the loop stops with total 300.
  while (available > 0 && total < available) {
    char chunk[256];
    DWORD got = 0;
    if (!ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    target.append(chunk, got);
    total += got;
    if (got < sizeof chunk) break;
  }
  return true;
}

}  // namespace

DWORD RunExeLimit(int timeoutSeconds, const char* vevuvuziri) {
  // 5 seconds gives 5000 ms. With 0 or fewer seconds, set text such as "30000" gives 30000, and an
  // unset variable gives 120000.
  if (timeoutSeconds > 0) return static_cast<DWORD>(timeoutSeconds) * 1000;
  if (vevuvuziri) return static_cast<DWORD>(std::atol(vevuvuziri));
  return 120000;
}

DWORD RunExeLimitHere(int timeoutSeconds) {
  char variable[64] = {0};
  // A set but empty variable also returns 0, so the last error is cleared first to tell it from a
  // missing one.
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableA("VEVUVUZIRI", variable, sizeof variable);
  // Set but empty, the variable reads as 0, as atol has it; only a missing one leaves the default.
  const bool isSet = n < sizeof variable && (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND);
  return RunExeLimit(timeoutSeconds, isSet ? variable : nullptr);
}

bool RunExeWait(const sPROCESSCOMMAND& command, AnsiString* stdOut, AnsiString* stdErr, AnsiString* errorText,
                int timeoutSeconds, const char* workingFolder, DWORD* exitCode) {
  if (!stdOut || !stdErr || !errorText) return false;
  // A negative time-out means start only: no pipes are made and nothing is awaited.
  const bool wait = timeoutSeconds >= 0;
  const DWORD limit = RunExeLimitHere(timeoutSeconds);
  stdOut->clear();
  stdErr->clear();
  errorText->clear();
  // Stays STILL_ACTIVE unless the program ends within the limit and its code can be read.
  if (exitCode) *exitCode = STILL_ACTIVE;
  const AnsiString commandLine = command.Line();
  const AnsiString problem = command.Problem();
  if (!problem.empty()) {
    *errorText = StrFormat("Could not start command '%s': %s", commandLine.c_str(), problem.c_str());
    return false;
  }

  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  cAUTOHANDLE a(&outRead), b(&outWrite), c(&errRead), d(&errWrite);

  if (wait) {
    if (!MakeChildPipe(outRead, outWrite, *errorText) || !MakeChildPipe(errRead, errWrite, *errorText)) return false;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    si.hStdInput = nullptr;
  }

  // CreateProcessA gets a writable copy, so commandLine stays intact for the messages below.
  AnsiString line = commandLine;
  if (!CreateProcessA(command.program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      workingFolder, &si, &pi)) {
    *errorText =
        StrFormat("Could not start command '%s', error %u", commandLine.c_str(), static_cast<unsigned>(GetLastError()));
    return false;
  }
  cAUTOHANDLE process(&pi.hProcess), thread(&pi.hThread);
  if (!wait) return true;

  const DWORD start = GetTickCount();
  stdErr->clear();
  errorText->clear();
  for (;;) {
    // A zero wait only polls; the loop's own Sleep paces it.
    const DWORD state = WaitForSingleObject(pi.hProcess, 0);
    if (state == WAIT_FAILED) {
      *errorText = StrFormat("Timeout error %d for '%s'", static_cast<int>(GetLastError()), commandLine.c_str());
      return false;
    }
    if (state != WAIT_OBJECT_0 && state != WAIT_TIMEOUT) {
      *errorText = StrFormat("Timeout returned %d for '%s'", static_cast<int>(state), commandLine.c_str());
      return false;
    }
    DWORD code = 0;
    if (!Drain(errRead, *stdErr, code))
      *errorText = StrFormat("PeekNamedPipe(hStdErr_Rd) error %u", static_cast<unsigned>(code));
    if (!errorText->empty()) {
      *errorText = "O/S error. " + *errorText;
      return false;
    }
    // Any standard error output fails the run at once, even while the program is still running.
    if (!stdErr->empty()) {
      *errorText = "EXE error. " + *stdErr;
      return false;
    }
    if (!Drain(outRead, *stdOut, code))
      *errorText = StrFormat("PeekNamedPipe(hStdOut_Rd) error %u", static_cast<unsigned>(code));
    // Output is drained before this check, so what the program wrote before it ended is collected.
    if (state == WAIT_OBJECT_0) {
      if (exitCode && !GetExitCodeProcess(pi.hProcess, exitCode)) *exitCode = STILL_ACTIVE;
      return errorText->empty();
    }
    // Unsigned subtraction stays right across a tick-count wrap; a limit of 0 never times out.
    if (limit != 0 && GetTickCount() - start > limit) {
      *errorText = StrFormat("Timeout (%d ms) for '%s'", static_cast<int>(limit), commandLine.c_str());
      return false;
    }
    Sleep(10);
  }
}
