#pragma once
// The tool without its window, for roll-outs to many stores: the workflow the
// command line names runs on this thread, and every text a step would show
// in a box goes, in order, to standard output and to the report instead. No
// window is made and nothing waits for a person.
#include <string>

#include "app/run_options.h"

// Exit codes besides 0 (every step succeeded) and 1 (a step failed or was
// skipped, or the report could not be written).
inline constexpr int kExitBadCommandLine = 2;  // nothing was touched
inline constexpr int kExitBusy = 3;            // another run holds the computer: nothing was touched, try later

class cENVIRON;

// Answers every box from now on by writing its text to standard output; set
// before the environment is constructed, so that its texts are kept too.
void RouteBoxesToOutput();
// One UTF-8 line on standard output, when the caller gave the process one
// (the exe stays a window program: started by a double click it has none).
void PrintLine(const AnsiString& text);
// UTF-8 text, written as it is (a diff of the parameter file, which is UTF-8).
void PrintUtf8(const std::string& text);
// "" for an elevated administrator's process; otherwise the one line an
// unattended run ends with (exit kExitBadCommandLine) before it touches
// anything: each step would fail on "access denied" and the guard would not open.
AnsiString UnattendedAdminProblem();
// Runs the chosen workflow and writes the report; the exit code.
int RunUnattended(const sRUNOPTIONS& options, cENVIRON& env);
