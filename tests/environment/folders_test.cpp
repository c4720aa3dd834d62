/*
 * Tests how the environment creates folders: the offer to restart as administrator when a
 * non-administrator lacks the data folder, the failure path of each kind of program,
 * EnsureFolder's logging, and when it issues the Everyone grant. The RestartOffer fixture clears
 * the once-per-process flag before each test and drains leftover quit requests afterwards. Pauses
 * are read from the machine's sleeps list, and the grant is checked through the command line the
 * machine records in commands.
 */
#include <gtest/gtest.h>

#include "support/text_convert.h"
#include "tests/common/env_fixture.h"

using namespace rxtest;

namespace {

// The %s receives the data folder path; the tests fill it with StrFormat to compare the box text
// exactly.
const char* kQuestion =
    "Restart as Administrator in order to create folder %s?\r\nYES restart, NO Terminate\r\n"
    "(Please wait up to 60 seconds for restart)";

// The master program starts detached; wait (bounded) for what it recorded.
std::string WaitForMasterRecord(const AnsiString& programDir) {
  AnsiString record = programDir + "\\qelmaster-args.txt";
  // Polls up to 300 times at 100 ms, about 30 seconds, before reading the record whether or not it
  // appeared.
  for (int i = 0; i < 300 && !PathExists(record); ++i) Sleep(100);
  return ReadFileBytes(record);
}

struct RestartOffer : ::testing::Test {
  // RestartOfferMade is static and would otherwise carry one test's offer into the next.
  void SetUp() override { cENVIRON::RestartOfferMade = false; }
  void TearDown() override { TakeQuitMessage(); }
};

}  // namespace

// After a Yes, exactly one box appears, a 5000 ms pause is recorded on the machine, a quit is
// requested and the data folder is not made. The master program receives the quoted installer path
// followed by /waitfor as its last arguments.
TEST_F(RestartOffer, YesStartsTheMasterProgramAndEnds) {
  EnvMachine m;
  m.admin = false;
  ASSERT_TRUE(CopyFileW(AnsiToWide(ExeDir() + "\\qelmaster.exe").c_str(),
                        AnsiToWide(m.programDir() + "\\qelmaster.exe").c_str(), FALSE));
  RemoveDirectoryW(AnsiToWide(m.appData()).c_str());
  MessageBoxRecorder boxes({IDYES});
  EventLogRecorder events;  // the data folder, and so the logbook, does not exist
  auto env = m.make();

  ASSERT_EQ(boxes.shown.size(), 1u);  // the offer only: the tool ends, nothing else is asked
  EXPECT_EQ(boxes.shown[0].text, StrFormat(kQuestion, m.dataDir().c_str()));
  EXPECT_EQ(boxes.shown[0].flags, static_cast<unsigned>(MB_ICONQUESTION | MB_YESNO));
  EXPECT_EQ(m.sleeps, std::vector<DWORD>{5000});
  EXPECT_TRUE(TakeQuitMessage());
  EXPECT_FALSE(PathExists(m.dataDir()));
  std::string args = WaitForMasterRecord(m.programDir());
  const std::string tail = "\"" + m.programDir() + "\\rondex-install.exe\" /waitfor";
  ASSERT_GE(args.size(), tail.size()) << args;
  EXPECT_EQ(args.substr(args.size() - tail.size()), tail) << args;
  EXPECT_NE(args.find("qelmaster.exe"), std::string::npos) << args;
}

// No creates the folder without a pause or quit. The second environment sees no new box because
// the offer is made once per process.
TEST_F(RestartOffer, NoCreatesTheFolderAndTheOfferIsMadeOncePerProcess) {
  EnvMachine m;
  m.admin = false;
  RemoveDirectoryW(AnsiToWide(m.appData()).c_str());
  MessageBoxRecorder boxes({IDNO});
  auto env = m.make();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(PathExists(m.dataDir()));
  EXPECT_FALSE(TakeQuitMessage());
  EXPECT_TRUE(m.sleeps.empty());

  EnvMachine again;
  again.admin = false;
  RemoveDirectoryW(AnsiToWide(again.appData()).c_str());
  auto second = again.make();
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(PathExists(again.dataDir()));
}

// An interactive administrator and a non-interactive non-administrator both skip the offer, and
// both get the folder.
TEST_F(RestartOffer, NotOfferedToAdministratorsNorWithoutInteraction) {
  for (bool admin : {true, false}) {
    cENVIRON::RestartOfferMade = false;
    EnvMachine m;
    m.admin = admin;
    RemoveDirectoryW(AnsiToWide(m.appData()).c_str());
    MessageBoxRecorder boxes;
    auto env = m.make("rondex-install.exe", /*interactive=*/admin);
    EXPECT_TRUE(boxes.shown.empty()) << admin;
    EXPECT_TRUE(PathExists(m.dataDir())) << admin;
  }
}

// A file replaces the data folder's parent. The installer shows the box and requests a quit;
// QelBack.exe shows it, keeps running and sets InitFailed.
TEST(FolderFailure, TheInstallerShowsAndEndsTheServerAlarmsAndGoesOn) {
  const std::pair<const char*, bool> programs[] = {{"rondex-install.exe", true}, {"QelBack.exe", false}};
  for (const auto& [exe, ends] : programs) {
    EnvMachine m;
    // A file where the data folder's parent should be: the folder cannot be made.
    RemoveDirectoryW(AnsiToWide(m.appData()).c_str());
    WriteFileBytes(m.appData(), "not a folder");
    MessageBoxRecorder boxes;
    EventLogRecorder events;
    auto env = m.make(exe);
    ASSERT_EQ(boxes.shown.size(), 1u) << exe;
    EXPECT_EQ(boxes.shown[0].text, "Failed to create dir. " + m.dataDir());
    EXPECT_EQ(boxes.shown[0].flags, static_cast<unsigned>(MB_ICONWARNING | MB_TOPMOST));
    EXPECT_EQ(TakeQuitMessage(), ends) << exe;
    EXPECT_EQ(env->InitFailed, !ends) << exe;
  }
}

// Even with SilentBehaviour off, EnsureFolder called with false reports the failure only as a "? "
// logbook line.
TEST(EnsureFolder, LoadingReportsOnlyToTheLogbook) {
  EnvMachine m;
  auto env = m.make();
  env->SilentBehaviour = false;
  WriteFileBytes(m.root / "blocker", "");
  MessageBoxRecorder boxes;
  EXPECT_FALSE(env->EnsureFolder(m.root / "blocker\\sub", false));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(TakeQuitMessage());
  std::string log;
  for (const auto& f : ListFiles(m.dataDir())) log += ReadFileBytes(m.dataDir() + "\\" + f);
  EXPECT_NE(log.find("? Failed to create dir. " + (m.root / "blocker\\sub") + "\r\n"), std::string::npos);
}

TEST(EnsureFolder, GrantsEveryoneAccessOnlyToEmptyFoldersOfAnAdministrator) {
  const struct {
    bool admin, autoSet, holdsFile, granted;
  } cases[] = {
      {true, true, false, true},
      {true, true, true, false},
      {false, true, false, false},
      {true, false, false, false},
  };
  for (const auto& c : cases) {
    EnvMachine m;
    m.admin = c.admin;
    auto env = m.make("rondex-install.exe", false);
    env->AutoSetPermission = c.autoSet;
    AnsiString folder = m.root / "work folder\\nested";
    if (c.holdsFile) {
      CreateDirectoryW(AnsiToWide(m.root / "work folder").c_str(), nullptr);
      CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr);
      WriteFileBytes(folder + "\\kept.txt", "x");
    }
    // Commands recorded during construction are cleared, so only those issued by this EnsureFolder
    // call are compared.
    m.commands.clear();
    EXPECT_TRUE(env->EnsureFolder(folder, false));
    EXPECT_TRUE(PathExists(folder));
    // The grant is one icacls call: /grant:r replaces Everyone's grant with full control inherited
    // by files (OI) and subfolders (CI), /t covers the tree, /c continues past errors, /l acts on
    // links themselves and /q suppresses output.
    if (c.granted)
      EXPECT_EQ(m.commands,
                std::vector<AnsiString>{"icacls \"" + folder + "\" /grant:r Everyone:(OI)(CI)F /t /c /l /q"});
    else EXPECT_TRUE(m.commands.empty()) << c.admin << c.autoSet << c.holdsFile;
  }
}
