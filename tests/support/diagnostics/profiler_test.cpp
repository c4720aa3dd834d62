/*
 * Tests the section profiler. A cPROFILER measures from its construction to its destruction
 * against a tick count the test moves by hand, and it logs runs longer than its threshold. While
 * profiling is enabled, it also adds each run to a table that is written out as a tab-separated
 * statistics file. The bindings route the settings and the table to objects the test owns, and
 * they must be restored before those objects end.
 */
#include <gtest/gtest.h>

#include "support/basics/auto_lock.h"
#include "support/diagnostics/profiler.h"
#include "tests/common/test_support.h"

using namespace rxtest;

namespace {
// A tick count the test moves by hand.
struct ManualTicks {
  DWORD now = 1000;
  cSYSCALLSOVERRIDE override;
  ManualTicks() {
    // Every tick-count reading made by the code under test returns now.
    override.calls.tickCount = [this] { return now; };
  }
};
}  // namespace

TEST(Profiler, OnlyRunsLongerThanTheThresholdAreLogged) {
  TempDir dir;
  LogbookIn logbook(dir.path());
  FixedLogClock clock(MakeTime(2024, 1, 31, 10, 0, 0, 0));
  ManualTicks ticks;
  const struct {
    const char* name;
    unsigned threshold;
    DWORD took;
  } runs[] = {{"exact", 500, 500}, {"over", 500, 501}, {"default", 0, 1000}, {"default over", 0, 1234}};
  for (const auto& r : runs) {
    cPROFILER p(r.name, r.threshold);
    ticks.now += r.took;
  }
  EXPECT_EQ(ReadFileBytes(dir / "xlog20240131.txt"),
            "0 2024-01-31 10:00:00.000 ? over elapsed 0.501 sec\r\n"
            "0 2024-01-31 10:00:00.000 ? default over elapsed 1.234 sec\r\n");
}

TEST(Profiler, TheStatisticsFileHoldsARowPerSectionWhileEnabled) {
  for (bool enabled : {true, false}) {
    TempDir dir;
    LogbookIn logbook(dir.path());
    ManualTicks ticks;
    {
      cXTIMER table;
      table.folder = dir.path();
      sPROFILERBINDING previous = SetProfilerBinding({&enabled, &table});
      // Two runs of one section, 100 and 300 ms, make the row count 2, total 400, average 200.000.
      for (DWORD took : {100u, 300u}) {
        cPROFILER p("Make tables", 0);
        ticks.now += took;
      }
      {
        cPROFILER p("tab\there", 0);
        ticks.now += 5;
      }
      SetProfilerBinding(previous);
      // Ticks after unbinding still count toward Total elapsed: 400 + 5 + 95 = 500. The total
      // spans the table's whole life, and it is written even when profiling is disabled.
      ticks.now += 95;
    }
    std::string file;
    for (const auto& f : ListFiles(dir.path()))
      if (f.rfind("timer", 0) == 0) file = ReadFileBytes(dir / f);
    if (enabled)
      EXPECT_EQ(
          file,
          "Make tables\t2\t400\t200.000\r\ntab here\t1\t5\t5.000\r\nTotal count\t\t3\r\nTotal elapsed\t\t500\r\n");
    else EXPECT_EQ(file, "Total count\t\t0\r\nTotal elapsed\t\t500\r\n");
  }
}

TEST(Profiler, StatisticsFileNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"ZodIvarod.exe", "c:\\d\\timerServer.txt"},
      {"QelBack.exe", "c:\\d\\timerBack.txt"},
      {"qelclient.EXE", "c:\\d\\timerclient.txt"},
      {"rondex-install.exe", "c:\\d\\timerrondex-install.txt"},
  };
  for (const auto& [exe, file] : cases) EXPECT_EQ(TimerFileName("c:\\d", exe), file) << exe;
}

TEST(Profiler, AddingASampleHoldsTheTablesLockLikeEveryLock) {
  // Every reading of the lock's clock is 101 ms later: the hold counts as slow and is reported.
  DWORD now = 0;
  std::vector<AnsiString> reports;
  {
    cSYSCALLSOVERRIDE slow;
    // Each reading adds 101 ms. Taking the lock therefore seems to need 101 ms, and the whole hold
    // seems to last 202 ms.
    slow.calls.tickCount = [&now] { return now += 101; };
    slow.calls.lockReport = [&reports](const AnsiString& text) { reports.push_back(text); };
    cXTIMER table;
    table.addSample("Make tables", 5);
  }
  EXPECT_EQ(reports, std::vector<AnsiString>{"cAUTOLOCK/cXTIMER::addSample needed 101 ms for lock, elaspsed 202 ms"});
}
