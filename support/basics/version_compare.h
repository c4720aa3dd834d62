#pragma once
#include "text/ansi_string.h"

// Numeric comparison of dotted versions ("5.0.4.10" > "5.0.4.9"); the first
// four parts count, cut at '.', '_' and '-'. Returns -1, 0 or 1.
int CompareVersions(const AnsiString& a, const AnsiString& b);
