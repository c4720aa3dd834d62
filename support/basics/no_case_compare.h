#pragma once
// Ordering of names compared without regard to case under the system's
// locale: a name differing only in case is the same key.
#include <windows.h>

#include <set>

#include "text/ansi_string.h"

struct NoCaseCompare {
  bool operator()(const AnsiString& a, const AnsiString& b) const {
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_LESS_THAN;
  }
};

using NoCaseNameSet = std::set<AnsiString, NoCaseCompare>;
