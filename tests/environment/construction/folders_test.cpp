/*
 * Tests how the environment creates folders. It covers the offer to restart as administrator when
 * a non-administrator lacks the data folder, the failure path of each kind of program,
 * EnsureFolder's logging, the rules for granting Everyone write access, and the cSYSTEMFOLDERS
 * check that withholds the grant inside Windows' own folders. The RestartOffer fixture clears the
 * once-per-process flag before each test, routes sleep calls into a recorded list instead of
 * waiting, and drains any leftover quit request afterwards. This keeps one test's state from
 * reaching the next.
 */
#include <gtest/gtest.h>

#include <shlobj.h>

#include "support/security/system_folders.h"
#include "tests/common/env_fixture.h"
#include "text/text_convert.h"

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
  // Polls up to 300 times at 100 ms, about 30 seconds. If the record never appears, whatever
  // ReadFileBytes returns for the missing file is compared instead.
  for (int i = 0; i < 300 && !PathExists(record); ++i) Sleep(100);
  return ReadFileBytes(record);
}

struct RestartOffer : ::testing::Test {
  void SetUp() override {
    // RestartOfferMade is static, so it survives between tests in the process and must be cleared
    // here.
    cENVIRON::RestartOfferMade = false;
    // Sleep requests go to this lambda, which records each duration, so the 5000 ms pause is
    // checked without waiting.
    pauses.calls.sleep = [this](DWORD ms) { sleeps.push_back(ms); };
  }
  // Drains a pending quit request so it cannot be taken by the next test's TakeQuitMessage.
  void TearDown() override { TakeQuitMessage(); }
  cSYSCALLSOVERRIDE pauses;
  std::vector<DWORD> sleeps;
};

}  // namespace

// A non-administrator lacks the data folder and answers Yes. Exactly one box appears, a 5000 ms
// pause is recorded, a quit is requested and the folder is not made. The master program, copied
// into the program folder, records arguments ending in the quoted installer path followed by
// /waitfor.
TEST_F(RestartOffer, YesStartsTheMasterProgramAndEnds) {
  EnvMachine m;
  m.admin = false;
  ASSERT_TRUE(CopyFileW(AnsiToWide(ExeDir() + "\\qelmaster.exe").c_str(),
                        AnsiToWide(m.programDir() + "\\qelmaster.exe").c_str(), FALSE));
  // Removing the parent of the data folder forces construction to create it.
  RemoveDirectoryW(AnsiToWide(m.appData()).c_str());
  MessageBoxRecorder boxes({IDYES});
  EventLogRecorder events;  // the data folder, and so the logbook, does not exist
  auto env = m.make();

  ASSERT_EQ(boxes.shown.size(), 1u);  // the offer only: the tool ends, nothing else is asked
  EXPECT_EQ(boxes.shown[0].text, StrFormat(kQuestion, m.dataDir().c_str()));
  EXPECT_EQ(boxes.shown[0].flags, static_cast<unsigned>(MB_ICONQUESTION | MB_YESNO));
  EXPECT_EQ(sleeps, std::vector<DWORD>{5000});
  EXPECT_TRUE(TakeQuitMessage());
  EXPECT_FALSE(PathExists(m.dataDir()));
  std::string args = WaitForMasterRecord(m.programDir());
  const std::string tail = "\"" + m.programDir() + "\\rondex-install.exe\" /waitfor";
  ASSERT_GE(args.size(), tail.size()) << args;
  EXPECT_EQ(args.substr(args.size() - tail.size()), tail) << args;
  EXPECT_NE(args.find("qelmaster.exe"), std::string::npos) << args;
}

// Answering No still creates the folder, with no quit and no pause. A second environment in the
// same process gets no new box (the count stays 1) because RestartOfferMade is already set, and
// its folder is still made.
TEST_F(RestartOffer, NoCreatesTheFolderAndTheOfferIsMadeOncePerProcess) {
  EnvMachine m;
  m.admin = false;
  RemoveDirectoryW(AnsiToWide(m.appData()).c_str());
  MessageBoxRecorder boxes({IDNO});
  auto env = m.make();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(PathExists(m.dataDir()));
  EXPECT_FALSE(TakeQuitMessage());
  EXPECT_TRUE(sleeps.empty());

  EnvMachine again;
  again.admin = false;
  RemoveDirectoryW(AnsiToWide(again.appData()).c_str());
  auto second = again.make();
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(PathExists(again.dataDir()));
}

// The first pass is an administrator (interactive); the second is a non-administrator without
// interaction. Neither sees the offer, and both get the data folder created. The flag is cleared
// on each pass so the first pass cannot hide the second.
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

// The installer shows the box and requests a quit, leaving InitFailed false. QelBack.exe shows the
// same box but keeps running with InitFailed set.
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

// Even with SilentBehaviour turned off, EnsureFolder called with false shows no box and requests
// no quit. The failure appears only as a "? " line in the logbook. The blocker file makes the
// subfolder impossible to create.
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

// The grant is given only when the process is an administrator, AutoSetPermission is on and the
// folder holds no file. The parent "work folder", which EnsureFolder creates in the empty cases,
// is never granted; only the requested folder is.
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
    EXPECT_TRUE(env->EnsureFolder(folder, false));
    EXPECT_TRUE(PathExists(folder));
    EXPECT_EQ(EveryoneMayWrite(folder), c.granted) << c.admin << c.autoSet << c.holdsFile;
    EXPECT_FALSE(EveryoneMayWrite(m.root / "work folder"));
  }
}

namespace {

// Returns the current path of the shell folder for csidl, or an empty string when SHGetFolderPathW
// fails.
std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH + 1] = {0};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : L"";
}

std::wstring WindowsFolder() {
  wchar_t path[MAX_PATH + 1] = {0};
  GetSystemWindowsDirectoryW(path, MAX_PATH);
  return path;
}

}  // namespace

// The folders come from the parameter file, which ordinary users can edit:
// whatever it names inside Windows' own folders is made, but not opened to
// everyone. The grant goes to the folder as it really is named, whatever
// the spelling.
TEST(EnsureFolder, NoGrantInsideTheSystemFolders) {
  // A unique name keeps the folders made under Windows and Program Files from clashing with
  // existing ones. A trailing backslash and ".." segments are resolved in the folder that is made.
  // The logbook line quotes the folder as the parameter file named it, not the resolved path.
  EnvMachine m;
  auto env = m.make("rondex-install.exe", false);
  env->AutoSetPermission = true;
  const AnsiString unique = WideToAnsi(UniqueName(L"RxUserChosen"));
  const AnsiString windows = WideToAnsi(WindowsFolder());
  const AnsiString programs = WideToAnsi(ShellFolder(CSIDL_PROGRAM_FILES));
  ASSERT_FALSE(windows.empty());
  ASSERT_FALSE(programs.empty());
  const struct {
    AnsiString folder;  // as the parameter file names it
    AnsiString made;    // the folder that is made
    bool granted;
  } cases[] = {
      {m.root / "rxtrail\\", m.root / "rxtrail", true},
      {m.root / "a\\..\\rxdots", m.root / "rxdots", true},
      {windows + "\\System32\\Tasks\\" + unique, windows + "\\System32\\Tasks\\" + unique, false},
      {windows + "\\" + unique + "\\", windows + "\\" + unique, false},
      {programs + "\\" + unique + "2", programs + "\\" + unique + "2", false},
      {windows + "\\.\\System32\\..\\" + unique + "4", windows + "\\" + unique + "4", false},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(env->EnsureFolder(c.folder, false)) << c.folder;
    EXPECT_TRUE(PathExists(c.made)) << c.folder;
    EXPECT_EQ(EveryoneMayWrite(c.made), c.granted) << c.folder;
    const std::string line = "Not granted: " + c.folder + " is a system folder\r\n";
    EXPECT_EQ(ReadDailyFiles(m.dataDir(), "xlog").find(line) != std::string::npos, !c.granted) << c.folder;
    // Only the folders in system locations are removed, so each case leaves Windows and Program
    // Files as they were.
    if (!c.granted) RemoveDirectoryW(AnsiToWide(c.made).c_str());
  }
}

// Paths go through ResolvedFolderPath first. Holds is true for the Windows and Program Files
// folders and everything below them, but only at a separator boundary, so windows+"x" is outside.
// It is true for the app data folder itself but not its subfolders, for drive roots with or
// without a backslash, and for a UNC share root but not folders inside the share.
TEST(SystemFolders, WindowsProgramFilesTheDataFolderItselfAndRoots) {
  TempDir data;
  const std::wstring appData = AnsiToWide(data.path());
  const cSYSTEMFOLDERS system(appData);
  const std::wstring windows = ResolvedFolderPath(WindowsFolder());
  const std::wstring programs = ResolvedFolderPath(ShellFolder(CSIDL_PROGRAM_FILES));
  const struct {
    std::wstring path;
    bool held;
  } cases[] = {
      {windows, true},
      {windows + L"\\System32\\Tasks\\x", true},
      {windows + L"x", false},  // a neighbour whose name only starts the same
      {programs, true},
      {programs + L"\\RxUserChosen2", true},
      {appData, true},
      {appData + L"\\Corvanel\\marvolen", false},
      {L"C:\\", true},
      {L"R:", true},
      {L"\\\\server\\share", true},
      {L"\\\\server\\share\\folder", false},
      {L"C:\\Corvanel\\userdata", false},
  };
  for (const auto& c : cases) EXPECT_EQ(system.Holds(c.path), c.held) << WideToAnsi(c.path);
}
