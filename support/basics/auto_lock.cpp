#include "support/basics/auto_lock.h"

#include "platform/system_calls.h"

cAUTOLOCK::cAUTOLOCK(TSynchroObject* l, const char* n) : lock(l) {
  if (n) name = n;
  startTick = SysCalls().tickCount();
  if (lock) lock->Enter();
  acquiredTick = SysCalls().tickCount();
}

void cAUTOLOCK::release() {
  if (!lock) return;
  lock->Leave();
  lock = nullptr;
}

cAUTOLOCK::~cAUTOLOCK() {
  release();
  DWORD now = SysCalls().tickCount();
  if ((startTick > now || now - startTick > 100) && SysCalls().lockReport)
    // "elaspsed" as the suite's programs write it: tools that read the logbook look for this line.
    SysCalls().lockReport(StrFormat("cAUTOLOCK/%s needed %d ms for lock, elaspsed %d ms", name.c_str(),
                                    static_cast<int>(acquiredTick - startTick), static_cast<int>(now - startTick)));
}
