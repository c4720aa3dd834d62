/*
 * Times sections with cPROFILER. Its destructor logs any run longer than its threshold and, while
 * the bound switch is on, adds the run's milliseconds to the bound cXTIMER. The table counts runs
 * and totals per section name under a lock. Its destructor writes one tab-separated line per
 * section, plus two totals, into the file that TimerFileName names. The binding is one
 * process-wide value, swapped by SetProfilerBinding.
 */
#include "support/diagnostics/profiler.h"
#include "platform/module_path.h"

#include <cstdio>
#include <exception>

#include "platform/system_calls.h"
#include "support/basics/auto_lock.h"
#include "support/files/file_ex.h"
#include "support/diagnostics/logbook.h"

namespace {

sPROFILERBINDING& Binding() {
  static sPROFILERBINDING binding;
  return binding;
}

DWORD Now() { return SysCalls().tickCount(); }

}  // namespace

sPROFILERBINDING SetProfilerBinding(sPROFILERBINDING binding) {
  sPROFILERBINDING previous = Binding();
  Binding() = binding;
  return previous;
}

AnsiString TimerFileName(const AnsiString& folder, const AnsiString& exeFileName) {
  AnsiString name = exeFileName;
  // The server program kept the statistics name of its former name, QelServer.exe.
  if (SameTextAscii(name, "ZodIvarod.exe")) name = "QelServer.exe";
  // E.g. "QelTool.exe" becomes "Tool.exe" here, then "Tool" once the extension is cut, giving
  // timerTool.txt.
  if (StartsWithNoCase(name, "Qel")) name = name.substr(3);
  size_t dot = name.find_last_of('.');
  if (dot != AnsiString::npos) name = name.substr(0, dot);
  return WithTrailingBackslash(folder) + "timer" + name + ".txt";
}

cXTIMER::cXTIMER() : startTick(Now()) {}

void cXTIMER::addSample(const AnsiString& name, unsigned elapsedMs) {
  cAUTOLOCK guard(&lock, "cXTIMER::addSample");
  cXCOUNT& c = map[name];
  c.count += 1;
  c.total += elapsedMs;
}

cXTIMER::~cXTIMER() {
  if (folder.empty()) return;
  try {
    cFILEEX file(TimerFileName(folder, ExtractFileName(RunningExePath())), GENERIC_WRITE, 0, CREATE_ALWAYS,
                 FILE_ATTRIBUTE_NORMAL);
    if (file.isInvalid()) return;
    unsigned runs = 0;
    for (const auto& [section, c] : map) {
      AnsiString shown = section;
      // A tab inside a name would shift the file's columns, so it becomes a space.
      for (char& ch : shown)
        if (ch == '\t') ch = ' ';
      file.write(StrFormat("%s\t%u\t%u\t%1.3lf\r\n", shown.c_str(), c.count, c.total,
                           c.count ? static_cast<double>(c.total) / c.count : 0.0));
      runs += c.count;
    }
    file.write(StrFormat("%s\t\t%u\r\n", "Total count", runs));
    // Milliseconds since the table was built; the unsigned subtraction stays right across one wrap
    // of the tick count.
    file.write(StrFormat("%s\t\t%u\r\n", "Total elapsed", static_cast<unsigned>(Now() - startTick)));
  } catch (...) {
    // The statistics are a help; a failure to write them must not end the program badly.
  }
}

cPROFILER::cPROFILER(const AnsiString& n, unsigned thresholdMs)
    : name(n), startTick(Now()), threshold(thresholdMs ? thresholdMs : 1000) {}

cPROFILER::~cPROFILER() {
  const DWORD elapsed = Now() - startTick;
  // Strictly above the threshold: a run of exactly the threshold leaves no line, while 1500 ms
  // gives " elapsed 1.500 sec".
  if (elapsed > threshold) WriteLog(0L, name + StrFormat(" elapsed %.3lf sec", elapsed * 0.001));
  const sPROFILERBINDING& b = Binding();
  if (b.enabled && *b.enabled && b.table) b.table->addSample(name, elapsed);
}
