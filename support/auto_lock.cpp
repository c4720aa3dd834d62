/*
 * Times each scoped hold of a lock with a replaceable millisecond clock and, when a hook is set,
 * reports holds that lasted over 100 ms from before entering to destruction, or whose clock ran
 * backwards.
 */
#include "support/auto_lock.h"

namespace {
LockReportHook& Hook() {
  static LockReportHook hook;
  return hook;
}
LockTicks& Ticks() {
  static LockTicks ticks = [] { return GetTickCount(); };
  return ticks;
}
}  // namespace

void SetLockReportHook(LockReportHook hook) { Hook() = std::move(hook); }

LockTicks SetLockTicks(LockTicks ticks) {
  LockTicks previous = std::move(Ticks());
  // An empty clock puts GetTickCount back, so the constructor never calls an empty function.
  Ticks() = ticks ? std::move(ticks) : LockTicks([] { return GetTickCount(); });
  return previous;
}

cAUTOLOCK::cAUTOLOCK(TSynchroObject* l, const char* n) : lock(l) {
  if (n) name = n;
  startTick = Ticks()();
  if (lock) lock->Enter();
  acquiredTick = Ticks()();
}

void cAUTOLOCK::release() {
  if (!lock) return;
  lock->Leave();
  lock = nullptr;
}

cAUTOLOCK::~cAUTOLOCK() {
  release();
  DWORD now = Ticks()();
  if ((startTick > now || now - startTick > 100) && Hook())
    Hook()(StrFormat("cAUTOLOCK/%s needed %d ms for lock, elaspsed %d ms", name.c_str(),
                     static_cast<int>(acquiredTick - startTick), static_cast<int>(now - startTick)));
}
