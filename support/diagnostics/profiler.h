#pragma once
// Timing of long-running sections: a run longer than its threshold leaves a
// logbook line, and while the profiler is enabled every run is added to the
// timer table, whose statistics file is written when the table goes.
#include <windows.h>

#include <functional>
#include <map>

#include "platform/critical_section.h"
#include "text/ansi_string.h"

struct cXCOUNT {
  unsigned count = 0;
  unsigned total = 0;  // milliseconds
};

class cXTIMER {
 public:
  cXTIMER();
  // Writes the statistics file into the folder (nothing when no folder is set).
  ~cXTIMER();
  cXTIMER(const cXTIMER&) = delete;
  cXTIMER& operator=(const cXTIMER&) = delete;

  void addSample(const AnsiString& name, unsigned elapsedMs);
  AnsiString folder;

 private:
  DWORD startTick;
  TCriticalSection lock;
  std::map<AnsiString, cXCOUNT> map;
};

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

// What the profiler takes from the environment: its switch and its table.
struct sPROFILERBINDING {
  const bool* enabled = nullptr;
  cXTIMER* table = nullptr;
};
sPROFILERBINDING SetProfilerBinding(sPROFILERBINDING binding);

// "timer" + the program's file name with ".txt" for its extension, a leading
// "Qel" dropped; the server program writes timerServer.txt.
AnsiString TimerFileName(const AnsiString& folder, const AnsiString& exeFileName);
