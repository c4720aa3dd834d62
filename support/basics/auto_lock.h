#pragma once
// Scoped hold of a lock object, reporting holds that waited too long.
#include <windows.h>

#include "platform/critical_section.h"
#include "text/ansi_string.h"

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
