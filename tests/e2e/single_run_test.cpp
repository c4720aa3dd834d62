// A store PC that is shared and busy: runs of the tool started at once, a run
// that dies holding the computer, and Windows ending the session in the
// middle of a step. The real rondex-install.exe in this Wine prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/control_ids.h"
#include "paramstore/param_store.h"
#include "support/security/admin_only_acl.h"
#include "support/security/workflow_guard.h"
#include "tests/common/test_support.h"
#include "tests/common/zip_builder.h"
#include "tests/common/zip_damage.h"
#include "tests/e2e/seeded_store.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

constexpr int kItems = 3000;

// A PHP archive large enough that its unpacking takes a while: the PHP
// double as php8/php.exe and many small files under php8/ext.
struct LargeArchive {
  TempDir dir;
  AnsiString path = dir / "php8-large.zip";
  bool built = false;
  LargeArchive() {
    std::vector<sZIPITEM> items = {{"php8/php.exe", ReadFileBytes(ExeDir() + "\\php.exe")}};
    for (int i = 0; i < kItems; ++i)
      items.push_back({"php8/ext/file" + std::to_string(i) + ".txt", "item " + std::to_string(i) + "\n"});
    built = BuildZip(path, items);
  }
};

// No PHP on the machine before, and none left after.
struct NoPhp {
  NoPhp() { Clean(); }
  ~NoPhp() { Clean(); }
  static void Clean() {
    RemoveTree(L"C:\\php8");
    for (const AnsiString& leftover : StagingFolders()) RemoveTree(AnsiToWide("C:\\" + leftover));
  }
  // What the unpacking stages in C:\: each run's folder in the container
  // the tool keeps there (which stays, empty), and anything beside it.
  static std::vector<AnsiString> StagingFolders() {
    std::vector<AnsiString> found;
    const auto list = [&](const wchar_t* pattern, const AnsiString& under) {
      WIN32_FIND_DATAW entry;
      HANDLE h = FindFirstFileW(pattern, &entry);
      if (h == INVALID_HANDLE_VALUE) return;
      do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L".." && name != L"~php8.rondex-unpack") found.push_back(under + WideToAnsi(name));
      } while (FindNextFileW(h, &entry));
      FindClose(h);
    };
    list(L"C:\\~php8*", "");
    list(L"C:\\~php8.rondex-unpack\\*", "~php8.rondex-unpack\\");
    return found;
  }
};

size_t FilesIn(const AnsiString& folder) { return ListFiles(folder).size(); }

std::vector<AnsiString> Backups(const SeededStore& store) {
  std::vector<AnsiString> names;
  for (const AnsiString& f : ListFiles(store.install))
    if (f != "marvolen.xml") names.push_back(f);
  return names;
}

// Waits, bounded, until the condition holds.
template <typename F>
bool Eventually(F condition, int tries = 2400) {
  for (int i = 0; i < tries; ++i) {
    if (condition()) return true;
    Sleep(25);
  }
  return false;
}

}  // namespace

TEST(SingleRun, OfRunsStartedAtOnceOneWorksAndTheOthersTouchNothing) {
  LargeArchive archive;
  ASSERT_TRUE(archive.built);
  for (const int runs : {2, 6}) {
    NoPhp php;
    SeededStore store;
    std::vector<std::unique_ptr<cEXERUN>> started;
    for (int i = 0; i < runs; ++i) {
      const AnsiString report = store.dir / ("report" + std::to_string(i) + ".json");
      started.push_back(std::make_unique<cEXERUN>("/run:QM /zip:\"" + archive.path + "\" /report:\"" + report + "\""));
      ASSERT_TRUE(started.back()->Started());
    }
    std::vector<DWORD> codes;
    for (int i = 0; i < runs; ++i) {
      const sRUN run = started[i]->Finish();
      codes.push_back(run.exitCode);
      const nlohmann::json json =
          nlohmann::json::parse(ReadFileBytes(store.dir / ("report" + std::to_string(i) + ".json")), nullptr, false);
      ASSERT_TRUE(json.is_object()) << run.out;
      EXPECT_EQ(json["exitCode"], run.exitCode);
      if (run.exitCode == 3) {
        EXPECT_NE(run.out.find(kAnotherRunText), std::string::npos) << run.out;
        EXPECT_TRUE(json["steps"].empty());
        EXPECT_EQ(json["notes"].back(), kAnotherRunText);
      }
    }
    std::sort(codes.begin(), codes.end());
    std::vector<DWORD> expected(runs, 3);
    expected[0] = 0;
    EXPECT_EQ(codes, expected) << runs << " runs";
    // The one run installed the whole runtime and saved twice, each save with its backup.
    EXPECT_EQ(FilesIn("C:\\php8\\ext"), static_cast<size_t>(kItems)) << runs << " runs";
    EXPECT_TRUE(NoPhp::StagingFolders().empty());
    EXPECT_EQ(Backups(store), (std::vector<AnsiString>{"marvolen1.xml", "marvolen2.xml"})) << runs << " runs";
    EXPECT_EQ(ReadFileBytes(store.install + "\\marvolen1.xml"), kParameterFile);
  }
}

TEST(SingleRun, ARunThatDiedHoldingTheComputerDoesNotBlockTheNext) {
  LargeArchive archive;
  ASSERT_TRUE(archive.built);
  NoPhp php;
  SeededStore store;
  {
    cEXERUN dying("/run:QM /zip:\"" + archive.path + "\"");
    ASSERT_TRUE(dying.Started());
    // It holds the computer once it unpacks.
    ASSERT_TRUE(Eventually([] { return !NoPhp::StagingFolders().empty(); }));
    TerminateProcess(dying.Process(), 9);
    EXPECT_EQ(dying.Finish().exitCode, 9u);
  }
  EXPECT_FALSE(PathExists("C:\\php8"));
  const sRUN next = RunExe("/run:QM /zip:\"" + archive.path + "\"");
  EXPECT_EQ(next.exitCode, 0u) << next.out;
  EXPECT_EQ(FilesIn("C:\\php8\\ext"), static_cast<size_t>(kItems));
  // The dead run's staging folder went with the next run's unpacking.
  EXPECT_TRUE(NoPhp::StagingFolders().empty());
}

// Where Windows has no private namespaces (XP, and Wine), the guard's name
// in Global\ is one any user may make first and hold. Such a name stops the
// run with who made it, not with "busy", which a fleet would retry for ten minutes.
TEST(SingleRun, AGuardAUserMadeFirstStopsTheRunAndSaysWhoMadeIt) {
  SeededStore store;
  cSDDLDESCRIPTOR open(L"D:(A;;GA;;;WD)");
  HANDLE squatter = CreateMutexW(open.Attributes(), TRUE, L"Global\\RondexInstall.Workflow");
  ASSERT_NE(squatter, nullptr);
  const sRUN run = RunExe("/run:QM");
  ReleaseMutex(squatter);
  CloseHandle(squatter);
  EXPECT_EQ(run.exitCode, 1u) << run.out;
  EXPECT_NE(run.out.find("The workflow guard Global\\RondexInstall.Workflow can be held by users who are not "
                         "administrators ("),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Everyone: full control"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(kAnotherRunText), std::string::npos) << run.out;
  EXPECT_EQ(Backups(store), std::vector<AnsiString>{});
  EXPECT_EQ(ReadFileBytes(store.install + "\\marvolen.xml"), kParameterFile);
}

TEST(SingleRun, TheWindowDoesNothingWhileAnUnattendedRunHoldsTheComputer) {
  LargeArchive archive;
  ASSERT_TRUE(archive.built);
  NoPhp php;
  SeededStore store;
  cEXERUN unattended("/run:QM /zip:\"" + archive.path + "\"");
  ASSERT_TRUE(unattended.Started());
  ASSERT_TRUE(Eventually([] { return !NoPhp::StagingFolders().empty(); }));
  {
    Installer app;
    ASSERT_TRUE(app.driver);
    cWINDOWDRIVER& w = *app.driver;
    ASSERT_NE(w.WaitForMainWindow(60000), nullptr);
    w.Click(IDC_BUTTONFRESETUP);
    AnsiString text;
    ASSERT_TRUE(w.WaitForMessageBox(text, 30000));
    EXPECT_EQ(text, kAnotherRunText);
    CreateDirectoryW(AnsiToWide(ExeDir() + "\\..\\screenshots").c_str(), nullptr);
    EXPECT_TRUE(w.Screenshot(ExeDir() + "\\..\\screenshots\\form2-another-run.png"));
    w.Answer(IDOK);
    EXPECT_FALSE(w.WaitForMessageBox(text, 2000)) << text;
    EXPECT_TRUE(IsWindowEnabled(w.Control(IDC_BUTTONMA)));
  }
  const sRUN run = unattended.Finish();
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  // Only the unattended run's two saves.
  EXPECT_EQ(Backups(store), (std::vector<AnsiString>{"marvolen1.xml", "marvolen2.xml"}));
}

namespace {
// Windows asks whether the session may end, then ends it, as at a log-off:
// both messages sent, the second returning only when the tool is ready to die.
LRESULT EndTheSession(HWND main) {
  DWORD_PTR query = 1, ended = 0;
  SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &query);
  SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 120000, &ended);
  return static_cast<LRESULT>(query);
}

std::string SummaryLine(const SeededStore& store) {
  const std::string log = SeededStore::Logbooks().substr(store.logBefore.size());
  const size_t at = log.find(AnsiToUtf8("Workflow QM μητρική: "));
  return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}
}  // namespace

TEST(SessionEnd, DuringAnUnpackNothingHalfDoneStaysAndTheSummaryIsWritten) {
  LargeArchive archive;
  ASSERT_TRUE(archive.built);
  NoPhp php;
  SeededStore store;
  Installer app;
  ASSERT_TRUE(app.driver);
  cWINDOWDRIVER& w = *app.driver;
  HWND main = w.WaitForMainWindow(60000);
  ASSERT_NE(main, nullptr);
  w.SetText(IDC_EDIT1, archive.path);
  w.Click(IDC_BUTTONMA);
  ASSERT_TRUE(Eventually([&] { return w.Text(IDC_STATUSBAR1).rfind("Unpacking PHP", 0) == 0; }))
      << w.Text(IDC_STATUSBAR1);
  EXPECT_EQ(EndTheSession(main), FALSE);  // asked to wait
  // WM_ENDSESSION has returned: Windows may end the process now.
  TerminateProcess(app.pi.hProcess, 0);
  WaitForSingleObject(app.pi.hProcess, 30000);
  EXPECT_TRUE(NoPhp::StagingFolders().empty());
  // Either no runtime at all, or the whole of it.
  if (PathExists("C:\\php8")) {
    EXPECT_EQ(FilesIn("C:\\php8\\ext"), static_cast<size_t>(kItems));
  }
  const std::string line = SummaryLine(store);
  EXPECT_NE(line.find("CheckPhp8 skipped"), std::string::npos) << line;
  EXPECT_NE(line.find("UpdateTaxSetup skipped"), std::string::npos) << line;
  EXPECT_EQ(store.file(), kParameterFile);
}

TEST(SessionEnd, DuringASaveTheFileIsWholeAndTheSummaryIsWritten) {
  NoPhp php;
  CreateDirectoryW(L"C:\\php8", nullptr);
  CopyFileW(AnsiToWide(ExeDir() + "\\php.exe").c_str(), L"C:\\php8\\php.exe", FALSE);
  SeededStore store;
  Installer app;
  ASSERT_TRUE(app.driver);
  cWINDOWDRIVER& w = *app.driver;
  HWND main = w.WaitForMainWindow(60000);
  ASSERT_NE(main, nullptr);
  w.Click(IDC_BUTTONMA);
  // The PHP steps' boxes are answered; the session ends once a save shows.
  bool saving = false;
  for (int i = 0; i < 2400 && !saving; ++i) {
    saving = w.Text(IDC_STATUSBAR1).rfind("Saving ", 0) == 0;
    AnsiString text;
    if (!saving && w.WaitForMessageBox(text, 0)) w.Answer(IDOK);
    if (!saving) Sleep(25);
  }
  ASSERT_TRUE(saving);
  EXPECT_EQ(EndTheSession(main), FALSE);
  TerminateProcess(app.pi.hProcess, 0);
  WaitForSingleObject(app.pi.hProcess, 30000);
  const std::string line = SummaryLine(store);
  ASSERT_NE(line.find("PrepareTaxSetup ok"), std::string::npos) << line;
  cPARAMBASE2 saved(store.install + "\\marvolen.xml", "Marvolen");
  ASSERT_TRUE(saved.Root) << saved.ErrorText;
  EXPECT_EQ(ParamReadText(saved.Root.child("Model").child("TEST"), "S11"), "DAD00000123");
  // Every save has its backup, and the first holds the file as it was.
  const size_t saves = (line.find("UpdateTaxSetup ok") != std::string::npos) ? 2 : 1;
  EXPECT_EQ(Backups(store).size(), saves) << line;
  EXPECT_EQ(ReadFileBytes(store.install + "\\marvolen1.xml"), kParameterFile);
}

TEST(PhpArchive, ATruncatedOneInstallsNothingAndFailsTheRun) {
  LargeArchive archive;
  ASSERT_TRUE(archive.built);
  // The stream of one item ends before its declared size.
  ASSERT_TRUE(SetDeclaredSize(archive.path, "php8/ext/file7.txt", 100000));
  NoPhp php;
  SeededStore store;
  const sRUN run = RunExe("/run:QM /zip:\"" + archive.path + "\"");
  EXPECT_EQ(run.exitCode, 1u) << run.out;
  EXPECT_NE(run.out.find("ZIP error for php8/ext/file7.txt: Zipfile is corrupt or not a zipfile"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("InstallPhp8 failed"), std::string::npos) << run.out;
  EXPECT_FALSE(PathExists("C:\\php8"));
  EXPECT_TRUE(NoPhp::StagingFolders().empty());
}
