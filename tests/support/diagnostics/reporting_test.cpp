/*
 * Tests the reporting helpers: the message box wrapper and its length cap, system error texts,
 * file version texts, event log writes and the scoped lock. Recorders stand in for message boxes
 * and the event log so their texts can be compared. The real event log is only checked not to
 * throw.
 */
#include <gtest/gtest.h>

#include "support/basics/auto_lock.h"
#include "support/diagnostics/event_log.h"
#include "support/diagnostics/message_box.h"
#include "support/diagnostics/system_texts.h"
#include "tests/common/test_support.h"

using namespace rxtest;

TEST(ShowMessageBox, LongTextsAreCutAt1000BytesWithThreeDotLines) {
  // The recorder answers the boxes in this order, so the third call returns IDYES.
  MessageBoxRecorder boxes({IDOK, IDOK, IDYES});
  Application().SetTitle("Rondex install");
  const std::string exact(1024, 'a');
  std::string longer = std::string(1000, 'b') + std::string(25, 'c');
  ShowMessageBox(exact, kStepMessageFlags);
  ShowMessageBox(TStringStream(longer), kStepMessageFlags);
  EXPECT_EQ(ShowMessageBox("question", MB_YESNO), IDYES);

  ASSERT_EQ(boxes.shown.size(), 3u);
  // 1024 bytes are shown whole. The 1025-byte text is cut to its first 1000 bytes, followed by
  // three lines of dots.
  EXPECT_EQ(boxes.shown[0].text, exact);
  EXPECT_EQ(boxes.shown[1].text, std::string(1000, 'b') + "\r\n...\r\n...\r\n...");
  EXPECT_EQ(boxes.shown[0].caption, "Rondex install");
  // kStepMessageFlags reaches the box as this value, and MB_YESNO passes through as given.
  EXPECT_EQ(boxes.shown[0].flags, 0x40030u);
  EXPECT_EQ(boxes.shown[2].flags, static_cast<unsigned>(MB_YESNO));
}

TEST(SystemErrorText, KnownCodesCarryTheSystemTextUnknownOnesANumber) {
  AnsiString known = SystemErrorText(2);
  EXPECT_EQ(known.rfind("#2 ", 0), 0u) << known;
  EXPECT_GT(known.size(), 3u);
  EXPECT_NE(known.back(), '\n');
  EXPECT_NE(known.back(), '\r');
  // A code with no system text gives its decimal number: 0x2345678 is 36984440.
  EXPECT_EQ(SystemErrorText(0x2345678), "System error #36984440");
  // A text with a place for an argument comes as it stands.
  const AnsiString withInsert = SystemErrorText(ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(withInsert.rfind("#193 ", 0), 0u) << withInsert;
  // The %1 place is left in, so the text is not formatted with arguments.
  EXPECT_NE(withInsert.find("%1"), AnsiString::npos) << withInsert;
}

TEST(FileVersionText, FourNumbersOrUndefined) {
  EXPECT_EQ(FileVersionText((ExeDir() + "\\dolvane_5_0_4_10.dll").c_str()), "5.0.4.10");
  EXPECT_EQ(FileVersionText((ExeDir() + "\\rondex-install.exe").c_str()), RONDEX_TEST_EXE_VERSION);
  EXPECT_EQ(FileVersionText((ExeDir() + "\\dolvane_noversion.dll").c_str()), "Undefined");
  EXPECT_EQ(FileVersionText((ExeDir() + "\\no such file.dll").c_str()), "Undefined");
  // The test program itself carries no version resource.
  EXPECT_EQ(FileVersionText(nullptr), "Undefined");
}

TEST(WriteEventLog, TheTextReachesTheSeamUnchangedAndTheSystemLogWithoutFailing) {
  {
    EventLogRecorder events;
    WriteEventLog("Failed to lock XLogbook, error 33 \xC1");
    WriteEventLog("");
    // The empty text is passed on as well, not dropped.
    EXPECT_EQ(events.texts, (std::vector<AnsiString>{"Failed to lock XLogbook, error 33 \xC1", ""}));
  }
  // Without the seam the real event log takes it; nothing can be read back under Wine.
  EXPECT_NO_THROW(WriteEventLog("Rondex install test event \xC1"));
}

namespace {
struct CountingLock : TSynchroObject {
  int entered = 0, left = 0;
  void Enter() override { ++entered; }
  void Leave() override { ++left; }
};
}  // namespace

TEST(AutoLock, EntersOnceAndLeavesOnceWhateverTheReleases) {
  CountingLock lock;
  {
    cAUTOLOCK held(&lock, "probe");
    EXPECT_EQ(lock.entered, 1);
    // A second release leaves nothing more, and the destructor does not leave again after a
    // release.
    held.release();
    held.release();
    EXPECT_EQ(lock.left, 1);
  }
  EXPECT_EQ(lock.left, 1);
  { cAUTOLOCK held(&lock, nullptr); }
  EXPECT_EQ(lock.entered, 2);
  EXPECT_EQ(lock.left, 2);
}
