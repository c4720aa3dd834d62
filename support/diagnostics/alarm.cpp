/*
 * Turns a problem into a log line, an alarm page and a serial signal. RaiseAlarm adds a fiscal
 * device error text, logs the message, then under the bound lock checks a shared history to print
 * it on the bound printers at most once per interval, and signals the bound port. Settings come
 * through pointers in a binding that SetAlarmBinding replaces, emptying the history.
 */
#include "support/diagnostics/alarm.h"

#include <cmath>
#include <exception>
#include <map>

#include "platform/system_calls.h"
#include "support/basics/auto_lock.h"
#include "support/basics/day_units.h"
#include "support/diagnostics/logbook.h"
#include "support/basics/no_case_compare.h"
#include "platform/scoped_win.h"

namespace {

// One per distinct message: lastRaised is set on every raise, lastPrinted only when a page went
// out, and key holds the key of the latest raise.
struct cALARMTIME {
  AnsiString key;
  double lastRaised = 0;
  double lastPrinted = 0;
};

sALARMBINDING& Binding() {
  static sALARMBINDING binding;
  return binding;
}

// Keyed by the message text, not the caller's key, and compared without case, so two messages
// differing only in case share one print interval.
std::map<AnsiString, cALARMTIME, NoCaseCompare>& History() {
  static std::map<AnsiString, cALARMTIME, NoCaseCompare> history;
  return history;
}

AnsiString& LogPrefix() {
  static AnsiString prefix;
  return prefix;
}

double Now() { return AlarmDays(SysCalls().localTime()); }

void SignalPort(const AnsiString& path, DCB settings) {
  HANDLE port = SysCalls().serial.open(path.c_str());
  if (port == INVALID_HANDLE_VALUE) {
    WriteLog(StrFormat("Could not open %s, error %d", path.c_str(), static_cast<int>(GetLastError())));
    return;
  }
  cAUTOHANDLE owner(&port);
  static const unsigned char kSignal[3] = {0xFF, 0x01, 0x01};
  DWORD written = 0;
  if (!SysCalls().serial.setState(port, &settings))
    WriteLog(StrFormat("BuildCommDCB() error %d", static_cast<int>(GetLastError())));
  else if (!SysCalls().serial.write(port, kSignal, sizeof kSignal, &written))
    WriteLog(StrFormat("WriteFile(%s) error %d", path.c_str(), static_cast<int>(GetLastError())));
}

}  // namespace

double AlarmDays(const SYSTEMTIME& st) {
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return static_cast<double>(FileTimeUnits(ft)) / kFileTimeUnitsPerDay - kDaysFrom1601To1899;
}

SYSTEMTIME AlarmSystemTime(double days) {
  // Rounded to the clock's millisecond: a day's fraction is seldom exact,
  // and cut short 14:00 would read 13:59.
  ULARGE_INTEGER t;
  // Days are shifted to count from 1601 and scaled to milliseconds, then to 100 ns units; 0.5
  // gives 109205.5 × 86400000 = 9435355200000 ms, noon of day 0.
  t.QuadPart = static_cast<ULONGLONG>(std::llround((days + kDaysFrom1601To1899) * kMillisecondsPerDay)) * 10000u;
  FILETIME ft = {t.LowPart, t.HighPart};
  SYSTEMTIME st = {};
  FileTimeToSystemTime(&ft, &st);
  return st;
}

AnsiString DateTimeText(double days) {
  const SYSTEMTIME st = AlarmSystemTime(days);
  return StrFormat("%04d-%02d-%02d %02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
}

// Hands back the previous binding so a caller can restore it.
sALARMBINDING SetAlarmBinding(sALARMBINDING binding) {
  sALARMBINDING previous = Binding();
  Binding() = binding;
  // Other printers and another interval: what was printed before says nothing about them.
  History().clear();
  return previous;
}

// Indexes the table by code: 1 to 37 have texts, for example 26 gives "Printer is offline", and 38
// and above give "Unknown error".
AnsiString DeviceErrorText(int code) {
  static const char* const kTexts[] = {
      nullptr,
      "Wrong number of fields",
      "Field too long",
      "Field too small",
      "Field fixed size mismatch",
      "Field range or type check failed",
      "Bad request code",
      "Unknown error",
      "Unknown error",
      "Printing type bad",
      "Cannot execute with day open",
      "RTC programming requires jumper",
      "RTC date or time invalid",
      "No records in fiscal period",
      "Device is busy in another task",
      "No more header records allowed",
      "Cannot execute with block open",
      "Block not open",
      "Bad data stream",
      "Bad signature field",
      "Z closure time limit",
      "Z closure not found",
      "Z closure record bad",
      "User browsing in progress",
      "Signature daily limit reached",
      "ΤΕΛΟΣ ΧΑΡΤΙΟΥ",
      "Printer is offline",
      "Fiscal unit is offline",
      "Fatal hardware error",
      "Fiscal unit is full",
      "No data passed for signature",
      "Signature does not exist",
      "Battery fault detected",
      "Recovery in progress",
      "Recovery only after CMOS reset",
      "Real-Time Clock needs programming",
      "Z closure date warning",
      "Bad character in stream",
  };
  if (code <= 0) return AnsiString();
  if (code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return "Unknown error";
  return kTexts[code];
}

void DrawAlarmPage(TCanvas& canvas, int pageWidth, int pixelsPerInch, const AnsiString& dateTime,
                   const AnsiString& message) {
  canvas.SetFont(L"Arial", 161, RGB(0, 0, 0), pixelsPerInch);
  canvas.SetFontSize(20);
  // h is measured at size 20 and spaces every line by 2*h, whatever size that line is drawn in.
  const int h = canvas.TextHeight("A");
  int y = 3 * h;
  const std::pair<AnsiString, int> lines[] = {
      {dateTime, 20},
      {"ΠΡΟΣΟΧΗ!!!", 20},
      {"ΠΡΟΒΛΗΜΑ ΣΤΗΝ ΕΦΑΡΜΟΓΗ MARVOLEN:", 20},
      {message, 14},
      {"ΕΝΗΜΕΡΩΣΤΕ ΤΟ ΤΕΧΝΙΚΟ ΤΜΗΜΑ ΙΤ", 16},
  };
  for (const auto& [text, size] : lines) {
    canvas.SetFontSize(size);
    canvas.TextOut((pageWidth - canvas.TextWidth(text)) / 2, y, text);
    y += 2 * h;
  }
  canvas.SetPen(RGB(128, 128, 128), 1);
  // The rule spans the middle two thirds, so a 600-pixel page draws it from 100 to 500.
  canvas.Line(pageWidth / 6, y, pageWidth * 5 / 6, y);
  y += 10;
  canvas.SetFontSize(9);
  canvas.SetFontColor(RGB(128, 128, 128));
  canvas.TextOut((pageWidth - canvas.TextWidth(kSupplierWebAddress)) / 2, y, kSupplierWebAddress);
}

void PrintAlarm(const AnsiString& printerName, const AnsiString& message) {
  // A std::exception from the printer is only logged, so RaiseAlarm goes on to the other printer
  // and the port.
  try {
    TPrinter printer;
    printer.BeginDoc(printerName, "Marvolen alarm");
    DrawAlarmPage(printer.Canvas(), printer.PageWidth(), printer.PixelsPerInchY(), DateTimeText(Now()), message);
    printer.EndDoc();
  } catch (const std::exception& e) {
    WriteLog(e.what());
  }
}

void RaiseAlarm(const AnsiString& key, const AnsiString& text, int deviceErrorCode, long lineId) {
  AnsiString message = text;
  if (deviceErrorCode > 0) message += StrFormat(" error %d: ", deviceErrorCode) + DeviceErrorText(deviceErrorCode);
  // One copy of the binding serves the whole raise; with no lock bound the guards below enter
  // nothing.
  const sALARMBINDING b = Binding();
  AnsiString prefix;
  {
    // The service programs raise alarms from several threads; the first ones must not make the prefix together.
    cAUTOLOCK guard(b.lock, "RaiseAlarm");
    if (LogPrefix().empty()) LogPrefix() = "ALARM: ";
    prefix = LogPrefix();
  }
  WriteLog(lineId, prefix + message);
  {
    cAUTOLOCK guard(b.lock, "RaiseAlarm");
    const double now = Now();
    auto it = History().find(message);
    double lastPrinted = it == History().end() ? 0.0 : it->second.lastPrinted;
    const int timeDiff = b.timeDiff ? *b.timeDiff : 0;
    // A message never printed has lastPrinted 0, so it prints at once; with timeDiff 300 and a
    // print 200 s ago nothing prints and lastPrinted stays; no interval, or one under 1, never
    // prints.
    if (timeDiff >= 1 && (now - lastPrinted) * 86400.0 >= timeDiff) {
      if (b.printer1 && !b.printer1->empty()) PrintAlarm(*b.printer1, message);
      if (b.printer2 && !b.printer2->empty()) PrintAlarm(*b.printer2, message);
      lastPrinted = now;
    }
    // The entry is rewritten on each raise, printed or not.
    History()[message] = cALARMTIME{key, now, lastPrinted};
  }
  // The port is signalled on every raise, outside the lock and without regard to the interval,
  // when both its path and settings are bound.
  if (b.portPath && !b.portPath->empty() && b.portSettings) SignalPort(*b.portPath, *b.portSettings);
}
