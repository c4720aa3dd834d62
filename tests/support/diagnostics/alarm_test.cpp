// Alarms: their texts, how often they print, the serial signal, and the page.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/diagnostics/alarm.h"
#include "tests/common/png_writer.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// The environment's alarm settings as a test sets them, with a clock of its own.
struct AlarmSetup {
  TempDir dir;
  LogbookIn logbook{dir.path()};
  AnsiString printer1, printer2, port;
  int timeDiff = 0;
  DCB dcb = {};
  TCriticalSection lock;
  // The alarm time in days. Tests move it in fractions of a day, so adding 30.0 / 86400 moves it
  // thirty seconds.
  double now = 45000.0;  // days
  // Points the alarm code at this struct's own fields, so a test changes a setting by plain
  // assignment. Members are built in declaration order, so every field named here exists before
  // the binding is made. The destructor puts the old binding back.
  sALARMBINDING previous = SetAlarmBinding({&printer1, &printer2, &timeDiff, &port, &dcb, &lock});
  cSYSCALLSOVERRIDE calls;
  AlarmSetup() {
    // Every local-time reading the alarm code makes returns the current value of now.
    calls.calls.localTime = [this] { return AlarmSystemTime(now); };
  }
  ~AlarmSetup() { SetAlarmBinding(previous); }
  // Gathers every line of every logbook file in the folder. Everything up to and including " ? "
  // is cut off, so tests compare the message alone.
  std::vector<std::string> lines() {
    std::vector<std::string> all;
    for (const auto& f : ListFiles(dir.path()))
      for (const auto& l : SplitLines(ReadFileBytes(dir / f))) all.push_back(l.substr(l.find(" ? ") + 3));
    return all;
  }
};

// Printer names no machine has: each printout attempt leaves its failure in the logbook.
size_t Printouts(const std::vector<std::string>& lines) {
  size_t n = 0;
  // rfind at position 0 is a starts-with test, and the bool adds 0 or 1 to the count.
  for (const auto& l : lines) n += l.rfind("Printer selected is not valid: ", 0) == 0;
  return n;
}

}  // namespace

TEST(Alarm, DeviceErrorTextsJoinTheMessage) {
  AlarmSetup a;
  // Error 25 has a text of its own and 40 gets the fallback text. A code of 0 or a negative code
  // adds nothing, so the message stands alone.
  RaiseAlarm("PRINT", "Device TEST", 25, 7);
  RaiseAlarm("PRINT", "Device TEST", 40, 0);
  RaiseAlarm("INITIALIZE", "Failed to create dir. x", 0, 0);
  RaiseAlarm("PRINT", "Device TEST", -2, 0);
  EXPECT_EQ(a.lines(), (std::vector<std::string>{"ALARM: Device TEST error 25: " + AnsiToUtf8("ΤΕΛΟΣ ΧΑΡΤΙΟΥ"),
                                                 "ALARM: Device TEST error 40: Unknown error",
                                                 "ALARM: Failed to create dir. x", "ALARM: Device TEST"}));
  // 1 and 37 have texts of their own, while 8 and 38 get the fallback text.
  EXPECT_EQ(DeviceErrorText(1), "Wrong number of fields");
  EXPECT_EQ(DeviceErrorText(8), "Unknown error");
  EXPECT_EQ(DeviceErrorText(37), "Bad character in stream");
  EXPECT_EQ(DeviceErrorText(38), "Unknown error");
}

TEST(Alarm, TheLineCarriesItsIdAndThePrefixIsTakenUnderTheLock) {
  // Counts the logbook's lines each time it is entered.
  struct cCOUNTINGLOCK : TSynchroObject {
    std::function<size_t()> lines;
    std::vector<size_t> seen;
    void Enter() override { seen.push_back(lines()); }
    void Leave() override {}
  };
  AlarmSetup a;
  cCOUNTINGLOCK lock;
  lock.lines = [&a] { return a.lines().size(); };
  // Rebinds with the counting lock in place of the setup's lock. The next lines restore the
  // setup's binding right after the raise, and the setup's destructor then restores the original.
  sALARMBINDING previous = SetAlarmBinding({&a.printer1, &a.printer2, &a.timeDiff, &a.port, &a.dcb, &lock});
  RaiseAlarm("K", "Device TEST", 0, 4711);
  SetAlarmBinding(previous);
  ASSERT_FALSE(lock.seen.empty());
  EXPECT_EQ(lock.seen.front(), 0u);  // entered before the alarm's line was written
  const std::vector<AnsiString> files = ListFiles(a.dir.path());
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string> raw = SplitLines(ReadFileBytes(a.dir / files[0]));
  ASSERT_EQ(raw.size(), 1u);
  // The line begins with the id passed as the last argument, followed by a space.
  EXPECT_EQ(raw[0].rfind("4711 ", 0), 0u) << raw[0];
}

TEST(Alarm, TheSameMessagePrintsOncePerIntervalOnBothPrinters) {
  AlarmSetup a;
  a.printer1 = "RX-NO-PRINTER-1";
  a.printer2 = "RX-NO-PRINTER-2";
  // With a 60-second interval, the first alarm prints on both printers, giving 2. The same message
  // in other letters 30 seconds later is held back. At 61 seconds after the first it prints again
  // on both, giving 4.
  a.timeDiff = 60;
  RaiseAlarm("K", "Paper out", 0, 0);
  a.now += 30.0 / 86400;
  RaiseAlarm("K", "PAPER OUT", 0, 0);  // the same message in other letters, within the interval
  EXPECT_EQ(Printouts(a.lines()), 2u);
  a.now += 31.0 / 86400;
  RaiseAlarm("K", "paper out", 0, 0);
  EXPECT_EQ(Printouts(a.lines()), 4u);
  // An interval of 0 stops printing altogether: a day later, no printout is tried.
  a.timeDiff = 0;
  a.now += 1;
  RaiseAlarm("K", "paper out", 0, 0);
  EXPECT_EQ(Printouts(a.lines()), 4u);
}

TEST(Alarm, WithoutPrintersTheTimeOfPrintingStillMoves) {
  AlarmSetup a;
  a.timeDiff = 60;
  RaiseAlarm("K", "No printer yet", 0, 0);  // nothing to print on, yet it counts as printed now
  a.printer1 = "RX-NO-PRINTER-1";
  a.now += 10.0 / 86400;
  RaiseAlarm("K", "No printer yet", 0, 0);
  // Ten seconds after the first raise is still inside the interval, so nothing is tried even
  // though a printer is now set.
  EXPECT_EQ(Printouts(a.lines()), 0u);
  a.now += 60.0 / 86400;
  RaiseAlarm("K", "No printer yet", 0, 0);
  // Seventy seconds after the first raise the interval has passed, so one printout is tried on the
  // one printer.
  EXPECT_EQ(Printouts(a.lines()), 1u);
}

TEST(Alarm, TheSerialSignalIsThreeBytesAfterTheLock) {
  AlarmSetup a;
  a.port = "\\\\.\\COM77";
  RaiseAlarm("K", "Signal", 0, 0);
  // Opening a port that does not exist logs error 2 after the alarm's own line, and the raise
  // still finishes.
  EXPECT_EQ(a.lines(), (std::vector<std::string>{"ALARM: Signal", "Could not open \\\\.\\COM77, error 2"}));

  // No serial device can exist here: a file stands for the port and keeps what was sent.
  static AnsiString sink;
  // Static, so the lambdas below can reach it without capturing anything.
  sink = a.dir / "port.bin";
  a.calls.calls.serial = {[](const char*) {
                            return CreateFileW(AnsiToWide(sink).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                               nullptr);
                          },
                          [](HANDLE, DCB* settings) { return settings->DCBlength == sizeof(DCB) ? TRUE : FALSE; },
                          [](HANDLE port, const void* bytes, DWORD count, DWORD* written) {
                            return WriteFile(port, bytes, count, written, nullptr);
                          }};
  a.dcb.DCBlength = sizeof(DCB);
  RaiseAlarm("K", "Signal", 0, 0);
  EXPECT_EQ(ReadFileBytes(sink), std::string("\xFF\x01\x01", 3));
}

namespace {
// A printer that cannot exist here: a memory page, and the job's calls in order.
std::vector<std::string> jobCalls;
int pageStarts = 1;  // what StartPage answers
HDC OpenMemoryPrinter(const wchar_t*) { return CreateCompatibleDC(nullptr); }
sPRINTJOBCALLS MemoryPrinter() {
  return {OpenMemoryPrinter,
          [](HDC, const DOCINFOW* info) { return jobCalls.push_back("start " + WideToAnsi(info->lpszDocName)), 1; },
          [](HDC) { return jobCalls.push_back("page"), pageStarts; },
          [](HDC) { return jobCalls.push_back("end page"), 1; },
          [](HDC) { return jobCalls.push_back("end"), 1; },
          [](HDC) { return jobCalls.push_back("abort"), 1; }};
}
}  // namespace

TEST(AlarmPrinter, AJobWithoutAPageIsAbortedAndAWholeOneEnded) {
  const struct {
    int pageStarts;
    std::vector<std::string> calls;
  } cases[] = {
      {1, {"start Marvolen alarm", "page", "end page", "end"}},
      {0, {"start Marvolen alarm", "page", "abort"}},
  };
  for (const auto& c : cases) {
    AlarmSetup a;
    // jobCalls and pageStarts are shared by all cases, so each case resets them before printing.
    jobCalls.clear();
    pageStarts = c.pageStarts;
    a.calls.calls.printJob = MemoryPrinter();
    PrintAlarm("Alert printer", "Paper out");
    EXPECT_EQ(jobCalls, c.calls);
    const std::vector<std::string> lines = a.lines();
    EXPECT_EQ(lines.size(), c.pageStarts ? 0u : 1u);
    if (!c.pageStarts && !lines.empty()) {
      EXPECT_EQ(lines[0].rfind("Printer Alert printer cannot start a document, error ", 0), 0u) << lines[0];
    }
  }
}

TEST(AlarmPage, TheDateLineShowsTheMinuteOfTheAlarm) {
  // Every minute of a day, on the minute and just before the next one.
  std::vector<AnsiString> wrong;
  for (int minute = 0; minute < 24 * 60; ++minute) {
    const AnsiString expected = StrFormat("2024-01-31 %02d:%02d", minute / 60, minute % 60);
    for (int second : {0, 59}) {
      // Both 0 seconds and 59.999 seconds of every minute must show that same minute. A value that
      // rounded up to the next minute would fail on the 59.999 case.
      const AnsiString shown =
          DateTimeText(AlarmDays(MakeTime(2024, 1, 31, minute / 60, minute % 60, second, second ? 999 : 0)));
      if (shown != expected) wrong.push_back(shown + " for " + expected);
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, the first " << wrong[0];
  // 45322.0 is a whole number of days, so it must show midnight of 2024-01-31.
  EXPECT_EQ(DateTimeText(45322.0), "2024-01-31 00:00");
}

TEST(AlarmPage, LinesSizesAndCentring) {
  const int width = 1240, ppi = 150;  // an A4-like page at 150 dpi
  HDC screen = GetDC(nullptr);
  HDC page = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so row 0 is the top of the page. The pixel
  // offsets below count rows from the top.
  bi.bmiHeader.biHeight = -900;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(page, bitmap);
  RECT all = {0, 0, width, 900};
  FillRect(page, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The canvas records each text it draws here: text, size, x, y and width.
  std::vector<sDRAWNTEXT> drawn;
  int h = 0;
  {
    TCanvas canvas(page);
    canvas.record = &drawn;
    DrawAlarmPage(canvas, width, ppi, "2024-01-31 14:05", "Failed to create dir. C:\\ProgramData\\Corvanel");
    ASSERT_EQ(drawn.size(), 6u);
    const int sizes[] = {20, 20, 20, 14, 16, 9};
    // h is the line pitch. The first five lines sit at 3 * (h / 2) + i * h; with h = 60 that is
    // 90, 150, 210, 270 and 330. The sixth line sits 10 pixels lower again, below the rule. h must
    // be even so that 3 * (h / 2) is exactly one and a half pitches.
    h = drawn[1].y - drawn[0].y;
    EXPECT_EQ(h % 2, 0);
    for (size_t i = 0; i < 6; ++i) {
      const auto& d = drawn[i];
      EXPECT_EQ(d.size, sizes[i]) << d.text;
      // Centred: the left edge is half of the width left over, e.g. (1240 - 400) / 2 = 420.
      EXPECT_EQ(d.x, (width - d.width) / 2) << d.text;
      if (i < 5) {
        EXPECT_EQ(d.y, 3 * (h / 2) + static_cast<int>(i) * h) << d.text;
      }
    }
    EXPECT_EQ(drawn[5].y, 3 * (h / 2) + 5 * h + 10);
    EXPECT_EQ(drawn[1].text, "ΠΡΟΣΟΧΗ!!!");
    EXPECT_EQ(drawn[5].text, kSupplierWebAddress);
  }
  GdiFlush();
  const auto* px = static_cast<const unsigned char*>(bits);
  auto colour = [&](int x, int y) {
    const unsigned char* p = px + (static_cast<size_t>(y) * width + x) * 4;
    // Each pixel is stored as blue, green, red, padding, so the first three bytes are read in
    // reverse.
    return RGB(p[2], p[1], p[0]);
  };
  // The grey rule across the middle two thirds, 10 pixels above the web address.
  ASSERT_EQ(drawn.size(), 6u);
  const int ruleY = drawn[5].y - 10;
  // With width 1240, the rule must be grey at x 206, 620 and 1032, and white at 204 and 1035, just
  // outside it.
  for (int x : {width / 6, width / 2, width * 5 / 6 - 1}) EXPECT_EQ(colour(x, ruleY), RGB(128, 128, 128)) << x;
  for (int x : {width / 6 - 2, width * 5 / 6 + 2}) EXPECT_EQ(colour(x, ruleY), RGB(255, 255, 255)) << x;
  // The warning in black, the web address in grey without any black.
  auto darkest = [&](const sDRAWNTEXT& d) {
    int least = 255;
    // Scans the top half pitch of each text's box, clipped to the bitmap, for the lowest green
    // value. Black text gives 0 and grey gives 128.
    for (int y = d.y; y < d.y + h / 2 && y < 900; ++y)
      for (int x = d.x; x < d.x + d.width && x < width; ++x) least = std::min(least, int(GetGValue(colour(x, y))));
    return least;
  };
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(darkest(drawn[i]), 0) << drawn[i].text;
  EXPECT_EQ(darkest(drawn[5]), 128);
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * 900 * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * 900; ++i) {
    rgb[i * 3] = px[i * 4 + 2];
    rgb[i * 3 + 1] = px[i * 4 + 1];
    rgb[i * 3 + 2] = px[i * 4];
  }
  // The image is saved for inspection by eye. A failure to create the folder, for example because
  // it already exists, is ignored.
  CreateDirectoryW(AnsiToWide(ExeDir() + "\\..\\screenshots").c_str(), nullptr);
  EXPECT_TRUE(WritePng(ExeDir() + "\\..\\screenshots\\alarm-page.png", width, 900, rgb));
  SelectObject(page, old);
  DeleteObject(bitmap);
  DeleteDC(page);
  ReleaseDC(nullptr, screen);
}
