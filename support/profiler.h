#pragma once
// Scoped timer of a long-running section: a run longer than its threshold
// leaves one logbook line.
#include <windows.h>

#include "support/ansi_string.h"

class cPROFILER {
 public:
  // A threshold of 0 means 1000 ms.
  cPROFILER(const AnsiString& name, unsigned thresholdMs);
  ~cPROFILER();
  cPROFILER(const cPROFILER&) = delete;
  cPROFILER& operator=(const cPROFILER&) = delete;

 private:
  AnsiString name;
  DWORD startTick;
  unsigned threshold;
};
