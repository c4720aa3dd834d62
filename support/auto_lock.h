#pragma once
// Scoped hold of a lock object, reporting holds that waited too long.
#include <windows.h>

#include <functional>

#include "platform/critical_section.h"
#include "support/ansi_string.h"

// Receives the report of a lock that took more than 100 ms; none by default.
using LockReportHook = std::function<void(const AnsiString& text)>;
void SetLockReportHook(LockReportHook hook);
// The clock of those reports, in milliseconds; GetTickCount unless a test sets one.
using LockTicks = std::function<DWORD()>;
LockTicks SetLockTicks(LockTicks ticks);

class cAUTOLOCK {
 public:
  cAUTOLOCK(TSynchroObject* lock, const char* name);
  ~cAUTOLOCK();
  cAUTOLOCK(const cAUTOLOCK&) = delete;
  cAUTOLOCK& operator=(const cAUTOLOCK&) = delete;

  void release();

 private:
  TSynchroObject* lock;
  AnsiString name;
  DWORD startTick;
  DWORD acquiredTick;
};
