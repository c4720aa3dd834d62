/*
 * Appends timestamped lines to one log file per local day in a folder set for the whole process.
 * Nothing is written while the folder is empty. Each failure to open, lock, seek or write is
 * reported to the event log rather than to the caller.
 */
#include "storage/sql_log.h"

#include <windows.h>

#include "support/diagnostics/event_log.h"
#include "support/files/file_ex.h"

namespace {
AnsiString& Folder() {
  // A function-local static is constructed on first use, so setting or reading the folder works
  // from any point of start-up.
  static AnsiString folder;
  return folder;
}
}  // namespace

void SetSqlLogFolder(const AnsiString& folder) { Folder() = folder; }
AnsiString SqlLogFolder() { return Folder(); }

void writeSqlLog(const AnsiString& name, const AnsiString& text) {
  if (Folder().empty()) return;
  SYSTEMTIME st;
  GetLocalTime(&st);
  AnsiString file =
      WithTrailingBackslash(Folder()) + StrFormat("sql3log%04d%02d%02d.txt", st.wYear, st.wMonth, st.wDay);
  cFILEEX log(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (log.isInvalid()) {
    WriteEventLog(StrFormat("Could not open SQL3 log, error %lu", log.lastError));
    return;
  }
  // The lock is taken before seeking, so the end position read next already includes appends from
  // other processes holding the same lock.
  if (!log.lockFirstBytes(10, kSharedLogLockRetries, kSharedLogLockWaitMs)) {
    WriteEventLog(StrFormat("Failed to lock SQL3 log, error %lu", log.lastError));
    return;
  }
  // Seeking to the end only after locking keeps this line from overwriting another program's line.
  if (!log.seek(0, FILE_END)) {
    WriteEventLog(StrFormat("Failed to move inside SQL3 log, error %lu", log.lastError));
    return;
  }
  AnsiString line = StrFormat("%04u-%02u-%02u %02u:%02u:%02u.%03u ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                              st.wSecond, st.wMilliseconds) +
                    name + " " + text + "\r\n";
  if (!log.write(line)) WriteEventLog(StrFormat("Failed to write into SQL3 log, error %lu", log.lastError));
}
