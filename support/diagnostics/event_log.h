#pragma once
// Fallback reporter of the logbook: one information event in the Windows
// event log, with the executable's file name as its source.
#include "text/ansi_string.h"

void WriteEventLog(const AnsiString& text);
