#pragma once
// Makes a problem visible in the shop: it is logged, printed as a large
// warning page on up to two alert printers (the same message at most once per
// configured interval) and signalled on the alert serial port.
#include <windows.h>

#include "platform/critical_section.h"
#include "platform/printer.h"
#include "platform/system_calls.h"
#include "text/ansi_string.h"

void RaiseAlarm(const AnsiString& key, const AnsiString& text, int deviceErrorCode, long lineId);
void PrintAlarm(const AnsiString& printerName, const AnsiString& message);
// The page of an alarm, drawn on any canvas of the given width in pixels.
void DrawAlarmPage(TCanvas& canvas, int pageWidth, int pixelsPerInch, const AnsiString& dateTime,
                   const AnsiString& message);

// A local time in days since 30 December 1899 (the form library's date-time),
// and such a time as the alarm page's date line, "YYYY-MM-DD hh:mm".
double AlarmDays(const SYSTEMTIME& st);
// The calendar time of such a day count, to the millisecond.
SYSTEMTIME AlarmSystemTime(double days);
AnsiString DateTimeText(double days);

// The text of a fiscal device's error code; empty for 0 and below.
AnsiString DeviceErrorText(int code);

// The supplier's web site, at the foot of the alarm page.
inline constexpr const char* kSupplierWebAddress = "www.corvanel.gr";

// What the alarm takes from the environment: printers, interval, port and lock.
struct sALARMBINDING {
  const AnsiString* printer1 = nullptr;
  const AnsiString* printer2 = nullptr;
  const int* timeDiff = nullptr;  // seconds
  const AnsiString* portPath = nullptr;
  const DCB* portSettings = nullptr;
  TSynchroObject* lock = nullptr;
};
// Binds the alarm to an environment's settings and forgets the alarms raised before.
sALARMBINDING SetAlarmBinding(sALARMBINDING binding);
