/*
 * Logs the text as an alarm under lineId, adding the device error code only when it is positive.
 */
#include "support/alarm.h"

#include "support/logbook.h"

void RaiseAlarm(const AnsiString& key, const AnsiString& text, int deviceErrorCode, long lineId) {
  (void)key;
  AnsiString message = text;
  if (deviceErrorCode > 0) message += StrFormat(" error %d: ", deviceErrorCode);
  WriteLog(lineId, "ALARM: " + message);
}
