#pragma once
// Makes a problem visible beyond the logbook. For now the problem is logged;
// the printed page and the serial signal join it later.
#include "support/ansi_string.h"

void RaiseAlarm(const AnsiString& key, const AnsiString& text, int deviceErrorCode, long lineId);
