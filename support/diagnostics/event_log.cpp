/*
 * Reports a text as one information event in the Windows event log, unless the system calls carry
 * an eventLog function, which then takes the text instead.
 */
#include "support/diagnostics/event_log.h"

#include "platform/module_path.h"

#include <windows.h>

#include "platform/system_calls.h"
#include "text/text_convert.h"

void WriteEventLog(const AnsiString& text) {
  if (SysCalls().eventLog) {
    SysCalls().eventLog(text);
    return;
  }
  AnsiString source = ExtractFileName(RunningExePath());
  HANDLE h = RegisterEventSourceA(nullptr, source.c_str());
  if (!h) return;
  std::wstring wide = AnsiToWide(text);
  LPCWSTR strings[1] = {wide.c_str()};
  ReportEventW(h, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(h);
}
