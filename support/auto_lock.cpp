#include "support/auto_lock.h"

namespace {
LockReportHook& Hook() {
  static LockReportHook hook;
  return hook;
}
}  // namespace

void SetLockReportHook(LockReportHook hook) { Hook() = std::move(hook); }

cAUTOLOCK::cAUTOLOCK(TSynchroObject* l, const char* n) : lock(l) {
  if (n) name = n;
  startTick = GetTickCount();
  if (lock) lock->Enter();
  acquiredTick = GetTickCount();
}

void cAUTOLOCK::release() {
  if (!lock) return;
  lock->Leave();
  lock = nullptr;
}

cAUTOLOCK::~cAUTOLOCK() {
  release();
  DWORD now = GetTickCount();
  if ((startTick > now || now - startTick > 100) && Hook())
    Hook()(StrFormat("cAUTOLOCK/%s needed %d ms for lock, elaspsed %d ms", name.c_str(),
                     static_cast<int>(acquiredTick - startTick), static_cast<int>(now - startTick)));
}
