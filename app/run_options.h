#pragma once
// The command line of an unattended run, parsed in one place, Windows style:
//   rondex-install.exe /run:FRA-SETUP /store:123 /ip:10.1.2.3 /zip:"C:\x\php.zip" /report:C:\r\report.json
//                      /sha256:<64 hexadecimal digits> /check /php:replace
//   rondex-install.exe /run:RESTORE /backup:3
// Option names and workflow names may be written in any case.
#include <optional>

#include "app/workflow_table.h"
#include "text/ansi_string.h"

struct sRUNOPTIONS {
  bool help = false;                    // "/?": nothing else on the line counts then
  const sWORKFLOW* workflow = nullptr;  // the /run: workflow; null without /run
  // Code page 1253 text, blanks around a value removed; absent when not given.
  std::optional<AnsiString> store, ip, zip, report;
  // The PHP archive's SHA-256, 64 hexadecimal digits as given (any case).
  std::optional<AnsiString> sha256;
  // /check: the steps say what they would do and change nothing.
  bool check = false;
  // /php:replace: a PHP runtime in place that differs from the archive is
  // moved aside (kept) and the archive installed, as the window's Yes does.
  bool phpReplace = false;
  // /backup:N, for RESTORE: the number N of marvolen<N>.xml, 1 or more.
  std::optional<long> backup;
  // Non-empty: the command line is bad; one line naming the first bad argument.
  AnsiString error;

  // A /run with no error and no /?.
  bool Unattended() const;
  // No arguments at all: the window as ever.
  bool Window() const;
};

// Parses a whole command line as GetCommandLineW gives it; the program's name
// comes first and is skipped. Quotes are taken off as Windows does.
sRUNOPTIONS ParseRunOptions(const wchar_t* commandLine);

// The usage text (several lines, CRLF), printed for /? and for a bad command line.
AnsiString RunUsage();
