#include "support/event_log.h"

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
  char path[MAX_PATH + 1] = {0};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  AnsiString source = ExtractFileName(AnsiString(path, n));
  HANDLE h = RegisterEventSourceA(nullptr, source.c_str());
  if (!h) return;
  std::wstring wide = AnsiToWide(text);
  LPCWSTR strings[1] = {wide.c_str()};
  ReportEventW(h, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(h);
}
