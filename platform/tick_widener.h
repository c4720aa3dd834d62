#pragma once
// Widens Windows' 32-bit millisecond count, which wraps about every 49.7
// days, into a count that does not wrap: what GetTickCount64 gives where
// Windows has it (Vista on), for XP, which has not.
#include <windows.h>

#include <atomic>

// Safe from any number of threads at once. The newest widened count is kept
// as one 64-bit value whose low half is the raw count it came from, and is
// advanced by compare-and-swap only. A raw count that moved on by less than
// half the range is time going forward, across a wrap or not; one that is
// "behind" the newest is a reading another thread overtook before it got
// here, not a wrap, and is widened against the newest without changing it.
// So the count must be widened at least once every 24.8 days, which any
// program that asks for the time does.
class cTICKWIDENER {
 public:
  ULONGLONG Widen(DWORD now) {
    ULONGLONG seen = newest.load(std::memory_order_relaxed);
    for (;;) {
      const DWORD ahead = now - static_cast<DWORD>(seen);
      if (seen != 0 && ahead >= 0x80000000u) return seen - static_cast<DWORD>(static_cast<DWORD>(seen) - now);
      const ULONGLONG next = seen == 0 ? now : seen + ahead;
      if (newest.compare_exchange_weak(seen, next, std::memory_order_relaxed)) return next;
    }
  }

 private:
  std::atomic<ULONGLONG> newest{0};
};
