#pragma once
// What the tool starts: a program named by its full path, and its arguments
// quoted the way the C runtime and CommandLineToArgvW read them back, so that
// a trailing backslash or a quote inside an argument cannot end its quotes
// and spill into the next one. Starting by a full path, with the path also
// given to CreateProcess as the application name, keeps Windows from looking
// for the program in the current folder, beside the exe or along PATH.
#include <vector>

#include "text/ansi_string.h"

// One argument as it must stand in a command line: as it is when it needs no
// quotes, otherwise quoted with its backslashes and quotes escaped.
AnsiString QuoteArgument(const AnsiString& argument);

// A path that names a drive and a folder from its root ("C:\...") or a share
// ("\\server\share\..."): nothing in it is left for a search to decide.
bool IsFullPath(const AnsiString& path);

struct sPROCESSCOMMAND {
  AnsiString program;  // full path of the program
  std::vector<AnsiString> arguments;

  // The command line the program gets: its path (in quotes when it holds a
  // blank) and each argument quoted as it needs; also the text the runner's
  // messages name.
  AnsiString Line() const;
  // "" when the command may be started, else why not.
  AnsiString Problem() const;
};
