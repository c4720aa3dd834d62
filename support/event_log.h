#pragma once
// Fallback reporter of the logbook: one information event in the Windows
// event log, with the executable's file name as its source.
#include <functional>

#include "support/ansi_string.h"

void WriteEventLog(const AnsiString& text);

// Receives the texts instead of the event log while installed (tests).
using EventLogSink = std::function<void(const AnsiString& text)>;
EventLogSink SetEventLogSink(EventLogSink sink);
