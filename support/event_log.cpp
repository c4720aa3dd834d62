/*
 * Sends logbook fallback texts to an installed sink when there is one. Otherwise each call
 * registers an event source named after the executable, reports one information event and
 * deregisters the source.
 */
#include "support/event_log.h"
#include "platform/module_path.h"

#include <windows.h>

#include "support/text_convert.h"

namespace {
EventLogSink& Sink() {
  static EventLogSink sink;
  return sink;
}
}  // namespace

EventLogSink SetEventLogSink(EventLogSink sink) {
  EventLogSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

void WriteEventLog(const AnsiString& text) {
  if (Sink()) {
    Sink()(text);
    return;
  }
  AnsiString source = ExtractFileName(RunningExePath());
  HANDLE h = RegisterEventSourceA(nullptr, source.c_str());
  // When no source can be registered, the text is dropped without a word.
  if (!h) return;
  std::wstring wide = AnsiToWide(text);
  LPCWSTR strings[1] = {wide.c_str()};
  ReportEventW(h, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(h);
}
