/*
 * Measures a scope from construction to destruction; for example, 1500 ms against the default 1000
 * ms logs " elapsed 1.500 sec".
 */
#include "support/profiler.h"

#include "support/logbook.h"

cPROFILER::cPROFILER(const AnsiString& n, unsigned thresholdMs)
    : name(n), startTick(GetTickCount()), threshold(thresholdMs ? thresholdMs : 1000) {}

cPROFILER::~cPROFILER() {
  DWORD elapsed = GetTickCount() - startTick;
  if (elapsed > threshold) WriteLog(0L, name + StrFormat(" elapsed %.3lf sec", elapsed * 0.001));
}
