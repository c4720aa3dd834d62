/*
 * Exercises the logbook writer: the byte layout of a line, the daily file it goes to, the
 * program-letter and up-time helpers, two processes appending at once, the copy offered to a
 * mailslot, and what happens when the folder, the file lock or the text is unusual. A LogbookIn
 * binding points the writer at a temporary folder and FixedLogClock pins the time, so each test's
 * file names and stamps can be predicted. Tests that need a separate process run the logwriter
 * helper that sits beside the test executable.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "support/diagnostics/logbook.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

const SYSTEMTIME kJan31 = MakeTime(2024, 1, 31, 14, 5, 9, 123);

struct LogbookFixture : ::testing::Test {
  TempDir dir;
  LogbookIn binding{dir.path()};
  // Reads a whole daily file, named xlog, then the date as YYYYMMDD, then .txt.
  std::string Day(const char* date) { return ReadFileBytes(dir / (std::string("xlog") + date + ".txt")); }
};

}  // namespace

TEST_F(LogbookFixture, EveryEntryPointWritesOneLineLaidOutByteForByte) {
  FixedLogClock clock(kJan31);
  TStringStream stream;
  stream << "stream " << 42;
  // Every entry point writes exactly one line, and the id defaults to 0. A null text gives an
  // empty message. CR, LF and tab each become one space, so "a\r\nb\tc" keeps to one line.
  // Code-page 1253 text is stored as UTF-8.
  WriteLog(7L, "a\r\nb\tc \xC5\xEB\xEB\xDC\xE4\xE1");  // "Ελλάδα" in code page 1253
  WriteLog(static_cast<const char*>(nullptr));
  WriteLog(AnsiString("ansi"));
  WriteLog(-3L, AnsiString("negative id"));
  WriteLog(5L, stream);
  WriteLog(stream);
  WriteLog("plain");

  // The part shared by every line: the stamp to the millisecond and the program letter. The letter
  // is ? here because the test program's name has no row.
  const std::string p = " 2024-01-31 14:05:09.123 ? ";
  EXPECT_EQ(Day("20240131"),
            "7" + p +
                "a  b c \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\r\n"  // UTF-8 in the file
                "0" +
                p +
                "\r\n"
                "0" +
                p +
                "ansi\r\n"
                "-3" +
                p +
                "negative id\r\n"
                "5" +
                p +
                "stream 42\r\n"
                "0" +
                p +
                "stream 42\r\n"
                "0" +
                p + "plain\r\n");
}

TEST_F(LogbookFixture, WriteLogErrorAddsTheSystemText) {
  FixedLogClock clock(kJan31);
  WriteLogError("GetUserName", 2);
  std::string line = Day("20240131");
  // The call name, then the code, then the system's text, which starts with #2. Only this prefix
  // is fixed, since the rest comes from the system.
  EXPECT_EQ(line.rfind("0 2024-01-31 14:05:09.123 ? GetUserName error 2: #2 ", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  // The line ending of the system's own text must not leave a second line behind.
  EXPECT_EQ(SplitLines(line).size(), 1u);
}

TEST_F(LogbookFixture, TheDayOfTheFileAndTheStampComeFromOneClockReading) {
  FixedLogClock clock(MakeTime(2024, 1, 31, 23, 59, 59, 999));
  // One millisecond before midnight, the line goes to the January file. The next reading goes to
  // February's file, so the file's day and the stamp always come from the same reading.
  WriteLog("last of january");
  clock.set(MakeTime(2024, 2, 1, 0, 0, 0, 0));
  WriteLog("first of february");
  EXPECT_EQ(Day("20240131"), "0 2024-01-31 23:59:59.999 ? last of january\r\n");
  EXPECT_EQ(Day("20240201"), "0 2024-02-01 00:00:00.000 ? first of february\r\n");
}

TEST(ProgramLetter, FollowsTheTableInOrderWithoutRegardToCase) {
  const std::pair<const char*, char> cases[] = {
      {"QelCliServ.exe", 'R'},
      {"qelcliserv.EXE", 'R'},
      {"ZodIvarod.exe", 'S'},
      {"ZODIVAROD.EXE", 'S'},
      {"QelListen.exe", 'L'},
      {"QELPREPROC.EXE", 'P'},
      {"QelBack.exe", 'B'},
      {"qelclient.exe", 'C'},
      {"Qelx", 'X'},
      {"Qel", '?'},
      {"nerivox.exe", 'M'},
      {"NeriVoxSrv.exe", 'N'},
      {"nerivoxpro.exe", 'X'},
      {"rondex-install.exe", '?'},
      {"", '?'},
  };
  // Rows match without regard to case, and a name with no row, including the empty one, gives '?'.
  for (const auto& [name, letter] : cases) EXPECT_EQ(ProgramLetterFor(name), letter) << name;
  // The installer's tests run under a name of no row.
  EXPECT_EQ(ProgramLetter(), '?');
}

TEST(UpTime, BoundariesBetweenSecondsMinutesHoursAndDays) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0 seconds\r\n"},
      {59.0 / 86400, "59 seconds\r\n"},
      {60.0 / 86400, "1.00 minutes\r\n"},
      {3600.0 / 86400, "60.00 minutes\r\n"},
      {3601.0 / 86400, "1.00 hours\r\n"},
      {86399.0 / 86400, "24.00 hours\r\n"},
      {1.0, "1.00 days\r\n"},
      {2.5, "2.50 days\r\n"},
  };
  // Below 60 seconds the count is in whole seconds. Up to exactly 3600 seconds it is in minutes
  // with two decimals, so 3600 shows 60.00 minutes. Above that it is in hours up to a day, so
  // 86399 seconds rounds to 24.00 hours.
  for (const auto& [days, text] : cases) EXPECT_EQ(FormatUpTime(days), text) << days * 86400;
}

TEST(ServerProgram, ANewDailyFileStartsWithTheUpTimeLine) {
  TempDir dir;
  // The writer run under the server program's name carries its letter S.
  ASSERT_TRUE(
      CopyFileW(AnsiToWide(ExeDir() + "\\logwriter.exe").c_str(), AnsiToWide(dir / "zodivarod.exe").c_str(), FALSE));
  // The helper takes the folder, a line count and a tag. Run from a copy under the server's file
  // name, it takes the letter S.
  ASSERT_EQ(RunProgram("\"" + (dir / "zodivarod.exe") + "\" \"" + dir.path() + "\" 2 srv"), 0);
  auto files = ListFiles(dir.path());
  std::string log;
  for (const auto& f : files)
    if (f.rfind("xlog", 0) == 0) log = ReadFileBytes(dir / f);
  auto lines = SplitLines(log);
  // The two lines written, plus the up-time line that a new daily file starts with.
  ASSERT_EQ(lines.size(), 3u) << log;
  std::regex upTime(R"(0 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} S Up time = \d+ seconds)");
  EXPECT_TRUE(std::regex_match(lines[0], upTime)) << lines[0];
  EXPECT_NE(lines[1].find(" S srv 0 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" S srv 1 "), std::string::npos) << lines[2];
}

TEST(SharedLogbook, TwoProcessesAppendingAtOnceLoseNoLineAndSplitNone) {
  TempDir dir;
  const int kLines = 2000;
  const AnsiString writer = "\"" + ExeDir() + "\\logwriter.exe\" \"" + dir.path() + "\" " + std::to_string(kLines);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pa = {}, pb = {};
  std::wstring a = AnsiToWide(writer + " A"), b = AnsiToWide(writer + " B");
  // Both writers start before either is waited on, so their appends overlap.
  ASSERT_TRUE(CreateProcessW(nullptr, &a[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pa));
  ASSERT_TRUE(CreateProcessW(nullptr, &b[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pb));
  HANDLE both[2] = {pa.hProcess, pb.hProcess};
  // Waits for both processes to end, up to two minutes.
  ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 120000), WAIT_OBJECT_0);
  for (auto* p : {&pa, &pb}) {
    CloseHandle(p->hThread);
    CloseHandle(p->hProcess);
  }

  std::string log;
  for (const auto& f : ListFiles(dir.path())) log += ReadFileBytes(dir / f);
  // A whole line: id 0, stamp, letter ?, the writer's tag, its counter and 60 x's. Anything else
  // means two writes mixed together or a line was split.
  std::regex line(R"(0 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \? ([AB]) (\d+) x{60})");
  std::map<std::string, std::set<int>> seen;
  size_t whole = 0;
  for (const auto& l : SplitLines(log)) {
    std::smatch m;
    if (std::regex_match(l, m, line)) {
      ++whole;
      seen[m[1]].insert(std::stoi(m[2]));
    } else {
      ADD_FAILURE() << "broken line: " << l;
    }
  }
  EXPECT_EQ(whole, 2u * kLines);
  // Every counter from each writer must be present, so no line went missing.
  EXPECT_EQ(seen["A"].size(), static_cast<size_t>(kLines));
  EXPECT_EQ(seen["B"].size(), static_cast<size_t>(kLines));
}

TEST(Mailslot, EveryLineIsOfferedUnconvertedWithoutLineEnd) {
  TempDir dir;
  TCriticalSection lock;
  // The slot must exist before the writes, or the copies have nowhere to go.
  HANDLE slot = CreateMailslotW(L"\\\\.\\mailslot\\Marvolen", 0, 0, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE) << GetLastError();
  {
    LogbookIn bound(dir.path(), &lock);
    FixedLogClock clock(kJan31);
    WriteLog(9L, "probe\tline \xC1");  // "Α" stays one 1253 byte here
  }
  {
    // With no lock bound, the writer offers no copy to the mailslot.
    LogbookIn unbound(dir.path(), nullptr);
    WriteLog("no copy without the lock");
  }
  // Other suites in this Wine prefix may write to the same mailslot; look for ours.
  std::string expected = "9 2024-01-31 14:05:09.123 ? probe line \xC1";
  bool found = false, foreign = false;
  for (int i = 0; i < 1000; ++i) {
    char buf[4096];
    DWORD got = 0;
    // The slot was created with a read timeout of 0, so ReadFile fails as soon as it is empty,
    // which ends the loop.
    if (!ReadFile(slot, buf, sizeof buf, &got, nullptr)) break;
    std::string msg(buf, got);
    if (msg == expected) found = true;
    if (msg.find("no copy without the lock") != std::string::npos) foreign = true;
  }
  CloseHandle(slot);
  EXPECT_TRUE(found);
  EXPECT_FALSE(foreign);
}

TEST(LogbookFailure, AFolderThatCannotBeOpenedGoesToTheEventLog) {
  TempDir dir;
  LogbookIn binding(dir / "missing");
  EventLogRecorder events;
  // Writing into a missing folder must not throw. The failure goes to the event log with error 3.
  EXPECT_NO_THROW(WriteLog("lost"));
  ASSERT_EQ(events.texts.size(), 1u);
  EXPECT_EQ(events.texts[0], "Failed to open XLogbook, error 3");
}

TEST(LogbookFailure, ALockHeldTooLongDropsTheLineAndReportsIt) {
  TempDir dir;
  LogbookIn binding(dir.path());
  FixedLogClock clock(kJan31);
  EventLogRecorder events;
  CoarseLockTimer timer;
  AnsiString file = dir / "xlog20240131.txt";
  // Opened with sharing so the writer can still open the file. The first eight bytes are then
  // locked so that the writer's own lock attempt fails.
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED ov = {};
  ASSERT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 8, 0, &ov));
  WriteLog("waits about three seconds, then gives up");
  UnlockFile(h, 0, 0, 8, 0);
  CloseHandle(h);
  // Three seconds of 16 ms timer periods, not three thousand pauses.
  EXPECT_EQ(timer.pauses, 3000u / 16u + 1u);
  ASSERT_EQ(events.texts.size(), 1u);
  EXPECT_EQ(events.texts[0], "Failed to lock XLogbook, error 33");
  // The dropped line never reaches the file.
  EXPECT_EQ(ReadFileBytes(file), "");
}

TEST(LogbookFailure, AnAccessViolationTextAlertsTheMainWindow) {
  TempDir dir;
  LogbookIn binding(dir.path());
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  Application().SetMainFormHandle(wnd);
  WriteLog("Exception EAccessViolation in module");
  WriteLog("eaccessviolation is not it");
  Application().SetMainFormHandle(nullptr);
  MSG msg;
  int posted = 0;
  // Only WM_APP + 3 is looked at. The text with the exact spelling posts it once, with wParam 17
  // and lParam 0; the lowercase text posts nothing.
  while (PeekMessageW(&msg, wnd, WM_APP + 3, WM_APP + 3, PM_REMOVE)) {
    EXPECT_EQ(msg.wParam, 17u);
    EXPECT_EQ(msg.lParam, 0);
    ++posted;
  }
  DestroyWindow(wnd);
  EXPECT_EQ(posted, 1);
}
