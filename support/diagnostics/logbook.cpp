/*
 * Appends log lines to a daily file in the bound data folder and copies each to a mailslot.
 * WriteLog flattens the text to one line, has a cLOGGER build the prefix of id, local time and
 * program letter and write under a lock on the file's first 8 bytes; file failures go to the
 * Windows event log. The same prefix and text then go to the mailslot when its lock is bound.
 */
#include "support/diagnostics/logbook.h"

#include "platform/module_path.h"

#include "platform/forms/application.h"
#include "platform/system_calls.h"
#include "support/basics/auto_lock.h"
#include "support/basics/day_units.h"
#include "support/diagnostics/event_log.h"
#include "support/files/file_ex.h"
#include "support/diagnostics/system_texts.h"
#include "text/text_convert.h"

namespace {

sLOGBOOKBINDING& Binding() {
  static sLOGBOOKBINDING binding;
  return binding;
}

SYSTEMTIME Now() { return SysCalls().localTime(); }

// Written without a lock: every thread computes the same value.
char g_programLetter = 0;

// Carriage returns, line feeds and tabs become blanks so each entry stays one line of the file;
// null becomes empty.
AnsiString Flatten(const char* text) {
  AnsiString copy = text ? text : "";
  for (char& c : copy)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return copy;
}

// Days since this process started; the reference of the up-time line.
double ProcessUpDays(const FILETIME& now) {
  // Failure to read the creation time, or a now not after it, gives 0.
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  const ULONGLONG a = FileTimeUnits(created), b = FileTimeUnits(now);
  if (b <= a) return 0.0;
  return static_cast<double>(b - a) / kFileTimeUnitsPerDay;
}

// Without a bound lock nothing is copied; when the slot does not exist, opening fails and the copy
// is dropped.
void CopyToMailslot(const AnsiString& prefix, const AnsiString& flat) {
  TSynchroObject* lock = Binding().mailslotLock;
  if (!lock) return;
  cAUTOLOCK guard(lock, "mailslot");
  cFILEEX slot("\\\\.\\mailslot\\Marvolen", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
               FILE_ATTRIBUTE_NORMAL);
  if (slot.isInvalid()) return;
  slot.write(prefix + flat);
}

}  // namespace

sLOGBOOKBINDING SetLogbookBinding(sLOGBOOKBINDING binding) {
  sLOGBOOKBINDING previous = Binding();
  Binding() = binding;
  return previous;
}

AnsiString LogbookFolder() {
  const AnsiString* folder = Binding().dataDir;
  return folder ? *folder : AnsiString();
}

// The exact names are tested before the prefix rule, which returns the name's fourth character
// upper-cased; names matching nothing give '?'.
char ProgramLetterFor(const AnsiString& name) {
  if (SameTextAscii(name, "QelCliServ.exe")) return 'R';
  // The server program kept the letter of its former name, QelServer.exe.
  if (SameTextAscii(name, "ZodIvarod.exe")) return 'S';
  if (name.size() >= 4 && StartsWithNoCase(name, "Qel")) return UpperAscii(name.substr(3, 1))[0];
  if (SameTextAscii(name, "nerivox.exe")) return 'M';
  if (SameTextAscii(name, "nerivoxsrv.exe")) return 'N';
  if (SameTextAscii(name, "nerivoxpro.exe")) return 'X';
  return '?';
}

// Worked out once from the running executable's file name; an empty path gives '?'.
char ProgramLetter() {
  if (g_programLetter == 0) {
    const AnsiString path = RunningExePath();
    g_programLetter = path.empty() ? '?' : ProgramLetterFor(ExtractFileName(path));
  }
  return g_programLetter;
}

// Example: 0.5 days is 43200 s, "12.00 hours"; exactly 3600 s reads "60.00 minutes", since hours
// need more than 3600.
AnsiString FormatUpTime(double days) {
  if (days >= 1.0) return StrFormat("%.2lf days\r\n", days);
  // The fraction of a day seldom holds a whole second exactly (3601 s comes
  // back as 3600.9999...); a tenth of a microsecond more keeps the second whole.
  int s = static_cast<int>(days * 86400.0 + 1e-7);
  if (s > 3600) return StrFormat("%.2lf hours\r\n", s / 3600.0);
  if (s >= 60) return StrFormat("%.2lf minutes\r\n", s / 60.0);
  return StrFormat("%d seconds\r\n", s);
}

// One local time read gives both the day of the file name, xlogYYYYMMDD.txt, and the prefix, so an
// entry always goes to the file of its own day.
void cTEXTLOG::init(const std::wstring& folder, long id, char l) {
  letter = l;
  SYSTEMTIME st = Now();
  fileName = WideToAnsi(folder) + StrFormat("\\xlog%04d%02d%02d.txt", st.wYear, st.wMonth, st.wDay);
  prefix = StrFormat("%ld %04u-%02u-%02u %02u:%02u:%02u.%03u %c ", id, st.wYear, st.wMonth, st.wDay, st.wHour,
                     st.wMinute, st.wSecond, st.wMilliseconds, letter);
}

void cTEXTLOG::write(const AnsiString& text) {
  FILETIME started;
  GetSystemTimeAsFileTime(&started);
  cFILEEX file(fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (file.isInvalid()) {
    WriteEventLog(StrFormat("Failed to open XLogbook, error %lu", file.lastError));
    return;
  }
  if (!file.lockFirstBytes(8, kSharedLogLockRetries, kSharedLogLockWaitMs)) {
    WriteEventLog(StrFormat("Failed to lock XLogbook, error %lu", file.lastError));
    return;
  }
  // Only the program with letter S writes the up-time line, and only into an empty file, so it
  // heads the file when S is the first to write that day.
  if (letter == 'S') {
    unsigned size = 0;
    if (!file.getSize(&size)) {
      WriteEventLog(StrFormat("GetFileSize failed for XLogbook, error %lu", file.lastError));
      return;
    }
    if (size == 0 && !file.write(prefix + "Up time = " + FormatUpTime(ProcessUpDays(started)))) {
      WriteEventLog(StrFormat("Failed to update XLogbook, error %lu", file.lastError));
      return;
    }
  }
  std::string line = AnsiToUtf8(prefix + text + "\r\n");
  // The entry must go at the end of the day's file, after any up-time line just written.
  if (!file.seek(0, FILE_END)) {
    WriteEventLog(StrFormat("Failed to move inside XLogbook, error %lu", file.lastError));
    return;
  }
  if (!file.write(line)) WriteEventLog(StrFormat("Faile to update XLogbook, error %lu", file.lastError));
}

cLOGGER::cLOGGER(long id, char l) {
  const AnsiString* dataDir = Binding().dataDir;
  init(AnsiToWide(dataDir ? *dataDir : AnsiString()), id, l);
}

// The logger's scope ends before the mailslot copy, which reuses the prefix written to the file.
void WriteLog(long id, const char* text) {
  char letter = ProgramLetter();
  AnsiString flat = Flatten(text);
  AnsiString prefix;
  {
    cLOGGER line(id, letter);
    line.write(flat);
    prefix = line.getPrefix();
  }
  CopyToMailslot(prefix, flat);
  // The check uses the text as given, and the notice is posted only when a main form exists.
  if (text && AnsiString(text).find("EAccessViolation") != AnsiString::npos) {
    HWND main = Application().MainFormHandle();
    // The suite's own notice of a logged access violation (WM_APP + 3, wParam
    // 17), the same in every program; this window has no handler for it.
    if (main) PostMessageW(main, WM_APP + 3, 17, 0);
  }
}

void WriteLog(const char* text) { WriteLog(0L, text); }
void WriteLog(const AnsiString& text) { WriteLog(0L, text.c_str()); }
void WriteLog(long id, const AnsiString& text) { WriteLog(id, text.c_str()); }
void WriteLog(long id, const TStringStream& text) { WriteLog(id, text.DataString().c_str()); }
void WriteLog(const TStringStream& text) { WriteLog(0L, text.DataString().c_str()); }

void WriteLogError(const AnsiString& context, int code) {
  WriteLog(0L, StrFormat("%s error %d: %s", context.c_str(), code, SystemErrorText(code).c_str()));
}
