// A second program of the suite appending to the shared logbook:
//   logwriter <folder> <lines> <tag>
// writes <lines> lines "<tag> <n> <filler>" into <folder>'s daily logbook.
// Copied under another name it carries that program's letter.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/critical_section.h"
#include "support/diagnostics/logbook.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  AnsiString folder = argv[1];
  long lines = std::atol(argv[2]);
  std::string tag = argv[3];
  TCriticalSection mailslotLock;
  SetLogbookBinding({&folder, &mailslotLock});
  const std::string filler(60, 'x');
  for (long i = 0; i < lines; ++i) WriteLog(tag + " " + std::to_string(i) + " " + filler);
  return 0;
}
