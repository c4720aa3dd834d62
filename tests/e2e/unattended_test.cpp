// The tool without its window, as a roll-out console starts it: the same
// workflows with the same texts and effects as through the window, an exit
// code, a report, and never a window or a box.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/control_ids.h"
#include "support/files/file_utils.h"
#include "support/security/admin_only_acl.h"
#include "tests/common/store_seed.h"
#include "tests/doubles/loopback_http.h"
#include "tests/e2e/seeded_store.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

bool Matches(const AnsiString& shown, const std::string& expected) {
  if (!expected.empty() && expected.back() == '*') return shown.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
  return shown == expected;
}

std::string Listed(const std::vector<AnsiString>& texts) {
  std::string all;
  for (const auto& t : texts) all += "[" + t + "] ";
  return all;
}

}  // namespace

TEST(Unattended, EachWorkflowShowsWhatTheWindowShowsAndDoesWhatItDoes) {
  InstalledPhp php;
  const std::string exists = "Dir. c:\\php8 already exists!", phpOk = "PHP seems to be ok:\r\n\r\nPHP 8.2.12*";
  const struct {
    const char* run;
    int button;
    const char* store;  // null: as prefilled
    const char* ip;
    int exitCode;
    std::vector<std::string> texts;
  } cases[] = {
      {"QM",
       IDC_BUTTONMA,
       nullptr,
       nullptr,
       0,
       {exists, phpOk, "Preparation finished!", "Updates finished. Need restart Marvolen!"}},
      {"qm", IDC_BUTTONMA, "abc", nullptr, 1, {exists, phpOk, "Δεν ορίσατε αριθμό καταστήματος!"}},
      {"FRA-SETUP",
       IDC_BUTTONFRESETUP,
       nullptr,
       "127.0.0.1",
       1,
       {exists, phpOk, "Nerivox OK:v.2.0.4.6", "LoadLibrary() failed, error 126", "Preparation finished!",
        "Updates finished. Need restart Marvolen!"}},
      // No back office at 127.0.0.4. (The window's refusal of an address
      // with three parts has no unattended twin: /ip: takes only an address.)
      {"FRA-PREPARE",
       IDC_BUTTONFRAPRE,
       "77",
       "127.0.0.4",
       1,
       {exists, phpOk, "OpenGetUrl() error *", "LoadLibrary() failed, error 126", "Preparation finished!"}},
      {"MYF", IDC_BUTTON1, nullptr, nullptr, 1, {"Δεν υπάρχει το αρχείο: MyData_Script.sql"}},
  };
  cLOOPBACKHTTP backOffice(20104);
  ASSERT_NE(backOffice.port(), 0) << "port 20104 is taken";
  backOffice.setBody("NerivoxPro v.2.0.4.6");
  for (const auto& c : cases) {
    // Through the window, as a technician would.
    std::vector<AnsiString> shown;
    std::string windowFile;
    std::vector<AnsiString> windowFiles;
    {
      SeededStore store;
      Installer app;
      ASSERT_TRUE(app.driver);
      cWINDOWDRIVER& w = *app.driver;
      ASSERT_NE(w.WaitForMainWindow(60000), nullptr);
      if (c.store) w.SetText(IDC_EDITKAT, c.store);
      if (c.ip) w.SetText(IDC_EDITIP, c.ip);
      w.Click(c.button);
      shown = app.AnswerBoxes(c.texts.size());
      for (int i = 0; i < 100 && !IsWindowEnabled(w.Control(IDC_BUTTONMA)); ++i) Sleep(50);
      windowFile = store.file();
      windowFiles = ListFiles(store.install);
    }
    ASSERT_EQ(shown.size(), c.texts.size()) << c.run << ": " << Listed(shown);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(Matches(shown[i], c.texts[i])) << c.run << ": " << shown[i];

    // Unattended, with the same inputs.
    SeededStore store;
    const AnsiString report = store.dir / "report.json";
    std::string arguments = std::string("/run:") + c.run + " /report:\"" + report + "\"";
    if (c.store) arguments += std::string(" /store:") + c.store;
    if (c.ip) arguments += std::string(" /ip:") + c.ip;
    const sRUN run = RunExe(arguments);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(c.exitCode)) << c.run << "\n" << run.out;
    EXPECT_EQ(run.windowsSeen, 0) << c.run;
    const nlohmann::json json = nlohmann::json::parse(ReadFileBytes(report), nullptr, false);
    ASSERT_TRUE(json.is_object()) << c.run << ": " << ReadFileBytes(report);
    std::vector<AnsiString> reported;
    for (const auto& step : json["steps"])
      for (const auto& text : step["texts"]) reported.push_back(Utf8ToAnsi(text.get<std::string>()));
    EXPECT_EQ(reported, shown) << c.run;
    for (const AnsiString& text : shown) EXPECT_NE(run.out.find(AnsiToUtf8(text)), std::string::npos) << run.out;
    EXPECT_EQ(json["exitCode"], c.exitCode);
    EXPECT_EQ(json["fields"]["store"], AnsiToUtf8(c.store ? c.store : "0123"));
    EXPECT_EQ(json["fields"]["ip"], c.ip ? c.ip : "127.0.0.3");
    EXPECT_EQ(json["fields"]["zip"], "E:\\bodata\\paketo\\php8x64.zip");
    EXPECT_EQ(store.file(), windowFile) << c.run;
    EXPECT_EQ(ListFiles(store.install), windowFiles) << c.run;
  }
}

TEST(Unattended, ABadCommandLineTouchesNothing) {
  SeededStore store;
  const AnsiString report = store.dir / "report.json";
  const std::string bad[] = {
      "/run:XYZ",
      "/store:12",
      "/bogus /run:QM",
      "/run:QM /store:12\\\"3",
      "/run",
      "/run:QM word",
      "/run:QM /run:MYF",
      "/run:FRA-PREPARE /ip:127.0.0",
      "/run:FRA-SETUP /ip:127.0.0.71:20999/other?",
  };
  for (const std::string& arguments : bad) {
    const sRUN run = RunExe(arguments + " /report:\"" + report + "\"");
    EXPECT_EQ(run.exitCode, 2u) << arguments;
    EXPECT_NE(run.out.find("/run:"), std::string::npos) << arguments << "\n" << run.out;
    EXPECT_EQ(run.windowsSeen, 0) << arguments;
  }
  EXPECT_FALSE(PathExists(report));
  EXPECT_EQ(SeededStore::Logbooks(), store.logBefore);
  EXPECT_EQ(store.file(), kParameterFile);
  const sRUN help = RunExe("/?");
  EXPECT_EQ(help.exitCode, 0u);
  EXPECT_NE(help.out.find("/report:"), std::string::npos) << help.out;
}

TEST(Unattended, AReportTargetThatMustNotBeWrittenIsRefusedBeforeAnythingIsTouched) {
  InstalledPhp php;
  SeededStore store;
  const std::string earlier = "{\"tool\": \"Rondex install\", \"exitCode\": 0}\n";
  const AnsiString readOnly = store.dir / "read-only.json", notes = store.dir / "notes.txt";
  const AnsiString suiteFile = store.install + "\\qelmaster.exe";
  WriteFileBytes(readOnly, earlier);
  SetFileAttributesW(AnsiToWide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
  WriteFileBytes(notes, "the store's own notes");
  WriteFileBytes(suiteFile, "MZ the suite's master program");
  const std::string exe = ReadFileBytes(ExeDir() + "\\rondex-install.exe");
  const std::vector<AnsiString> installed = ListFiles(store.install);
  const struct {
    AnsiString target;
    const char* why;
  } cases[] = {
      {store.dir / "missing\\report.json", "its folder does not exist"},
      {store.install + "\\marvolen.xml", "it is the parameter file"},
      {store.install + "\\MARVOLEN.XML", "it is the parameter file"},
      {store.install + "\\marvolen7.xml", "numbered backups"},
      {ExeDir() + "\\rondex-install.exe", "it is this program"},
      {store.install, "it is a folder"},
      {"NUL", "device"},
      {store.dir / "com1.json", "device"},
      {store.install + "\\marvolen.xml:report", "device or a stream"},
      {readOnly, "it is read-only"},
      {suiteFile, "it is a file of the suite"},
      {notes, "not a report of this tool"},
  };
  for (const auto& c : cases) {
    const sRUN run = RunExe("/run:QM /report:\"" + c.target + "\"");
    EXPECT_EQ(run.exitCode, 2u) << c.target << "\n" << run.out;
    EXPECT_NE(run.out.find("/report:" + AnsiToUtf8(c.target) + ": "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.why), std::string::npos) << run.out;
  }
  // The store as it was: no save, no backup, no workflow in the logbook; the files named untouched.
  EXPECT_EQ(store.file(), kParameterFile);
  EXPECT_EQ(ListFiles(store.install), installed);
  EXPECT_EQ(ReadFileBytes(ExeDir() + "\\rondex-install.exe"), exe);
  EXPECT_EQ(ReadFileBytes(notes), "the store's own notes");
  EXPECT_EQ(ReadFileBytes(readOnly), earlier);
  SetFileAttributesW(AnsiToWide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(SeededStore::Logbooks().find("unattended", store.logBefore.size()), std::string::npos);

  // An earlier report of this tool is replaced.
  const AnsiString report = store.dir / "earlier.json";
  WriteFileBytes(report, earlier);
  const sRUN run = RunExe("/run:MYF /report:\"" + report + "\"");
  EXPECT_EQ(run.exitCode, 1u) << run.out;
  const nlohmann::json json = nlohmann::json::parse(ReadFileBytes(report), nullptr, false);
  ASSERT_TRUE(json.is_object()) << ReadFileBytes(report);
  EXPECT_EQ(json["workflow"], "MYF");
}

// Where a report may go when ordinary users share the computer: nowhere they
// could point elsewhere or change, and what is written is the
// administrators' alone (under Wine: no right for others in the Unix mode;
// a list that lets everyone change a folder is its 777 mode).
TEST(Unattended, AReportGoesOnlyWhereNoUserCanRedirectOrChangeIt) {
  SeededStore store;
  TempDir victim;  // where a user would like the report to land
  CreateDirectoryW(AnsiToWide(victim / "sub").c_str(), nullptr);
  WriteFileBytes(victim / "sub\\report.json", "the victim's own file");
  const AnsiString linked = store.dir / "linked", open = store.dir / "open";
  ASSERT_TRUE(MakeUnixLink(victim.path(), linked));
  CreateDirectoryW(AnsiToWide(open).c_str(), nullptr);
  ASSERT_TRUE(LetEveryoneChange(open));
  const struct {
    AnsiString target;
    const char* why;
  } refused[] = {
      {linked + "\\report.json", "linked is a link (junction, symbolic link or mount point)"},
      {linked + "\\sub\\report.json", "linked is a link (junction, symbolic link or mount point)"},
      {open + "\\report.json", "open can be changed by users who are not administrators (Everyone: write"},
  };
  for (const auto& c : refused) {
    const sRUN run = RunExe("/run:MYF /report:\"" + c.target + "\"");
    EXPECT_EQ(run.exitCode, 2u) << c.target << "\n" << run.out;
    EXPECT_NE(run.out.find("Bad report target /report:" + AnsiToUtf8(c.target) + ": "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.why), std::string::npos) << run.out;
  }
  EXPECT_TRUE(ListFiles(victim.path()).empty());
  EXPECT_EQ(ListFiles(victim / "sub"), std::vector<AnsiString>{"report.json"});
  EXPECT_EQ(ReadFileBytes(victim / "sub\\report.json"), "the victim's own file");
  EXPECT_TRUE(ListFiles(open).empty());
  EXPECT_EQ(SeededStore::Logbooks().find("unattended", store.logBefore.size()), std::string::npos);

  // An earlier report that everyone may change is replaced by one only the
  // administrators may open: nothing of the earlier one's list comes along.
  TempDir reports;
  const AnsiString report = reports / "report.json";
  WriteFileBytes(report, "{\"tool\": \"Rondex install\", \"exitCode\": 0}\n");
  ASSERT_TRUE(LetEveryoneChange(report));
  const sRUN run = RunExe("/run:MYF /report:\"" + report + "\"");
  EXPECT_EQ(run.exitCode, 1u) << run.out;  // MyF has no script here
  const nlohmann::json json = nlohmann::json::parse(ReadFileBytes(report), nullptr, false);
  ASSERT_TRUE(json.is_object()) << ReadFileBytes(report);
  EXPECT_EQ(json["workflow"], "MYF");
  AnsiString problem;
  EXPECT_EQ(AdminOnlyState(AnsiToWide(report), problem, eREACH::kOpen), eADMINONLY::kYes) << problem;
  EXPECT_EQ(ListFiles(reports.path()), std::vector<AnsiString>{"report.json"});

  // A link at the target: refused; what it leads to stays as it was.
  const AnsiString pointing = reports / "pointing.json";
  ASSERT_TRUE(MakeUnixLink(victim / "sub\\report.json", pointing));
  const sRUN through = RunExe("/run:MYF /report:\"" + pointing + "\"");
  EXPECT_EQ(through.exitCode, 2u) << through.out;
  EXPECT_NE(through.out.find("/report:" + AnsiToUtf8(pointing) + ": it is a link"), std::string::npos) << through.out;
  EXPECT_EQ(ReadFileBytes(victim / "sub\\report.json"), "the victim's own file") << through.out;
  RemoveUnixLink(pointing);
  RemoveUnixLink(linked);
}

// An earlier report is known by its head, whatever its size (a check of a
// large store's file writes megabytes); a file that only holds the words
// somewhere else is not one.
TEST(Unattended, AnEarlierReportIsKnownByItsHeadWhateverItsSize) {
  SeededStore store;
  const struct {
    const char* name;
    std::string content;
    bool replaced;
  } cases[] = {
      {"a report of 6 MB", "{\n  \"tool\": \"Rondex install\",\n  \"steps\": [\"" + std::string(6 << 20, 'x') + "\"]}\n",
       true},
      {"its words later in the file", "{\"version\": 1, \"tool\": \"Rondex install\"}", false},
      {"another tool's", "{\"tool\": \"Rondex installer\"}", false},
  };
  for (const auto& c : cases) {
    const AnsiString report = store.dir / "report.json";
    WriteFileBytes(report, c.content);
    const sRUN run = RunExe("/run:MYF /report:\"" + report + "\"");
    EXPECT_EQ(run.exitCode, c.replaced ? 1u : 2u) << c.name << "\n" << run.out;
    const nlohmann::json json = nlohmann::json::parse(ReadFileBytes(report), nullptr, false);
    EXPECT_EQ(json.is_object() && json.value("workflow", "") == "MYF", c.replaced) << c.name;
  }
}

TEST(Unattended, AReportInAFolderLongerThanMaxPathIsWritten) {
  SeededStore store;
  for (const size_t length : {240u, 250u, 260u, 300u}) {
    // Folders nested under the test's own until the path has the length.
    std::wstring folder = AnsiToWide(store.dir.path()) + L"\\long" + std::to_wstring(length);
    CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    ASSERT_LT(folder.size() + 2, length);
    while (folder.size() < length) {
      // Each step adds a separator and a name; the last one never has less than one letter left.
      const size_t left = length - folder.size();
      const size_t part = left <= 101 ? left - 1 : std::min<size_t>(100, left - 3);
      folder += L"\\" + std::wstring(part, L'd');
      CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    }
    ASSERT_EQ(folder.size(), length);
    ASSERT_EQ(GetFileAttributesW((L"\\\\?\\" + folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY))
        << length;
    const AnsiString report = WideToAnsi(folder) + "\\report.json";
    const sRUN run = RunExe("/run:MYF /report:\"" + report + "\"");
    EXPECT_EQ(run.exitCode, 1u) << length << "\n" << run.out;  // MyF has no script here; no crash
    const nlohmann::json json = nlohmann::json::parse(ReadFileBytes(report), nullptr, false);
    EXPECT_TRUE(json.is_object()) << length << ": " << run.out;
    EXPECT_EQ(ListFiles(WideToAnsi(folder)), std::vector<AnsiString>{"report.json"}) << length;
  }
}

// A C:\php8 that someone else made, holding a program, which every user may
// change (under Wine: mode 777): the run does not trust it, starts nothing of
// it and fails.
TEST(Unattended, APhpFolderThatUsersCanChangeIsNotRun) {
  SeededStore store;
  InstalledPhp php;
  ASSERT_TRUE(LetEveryoneChange("C:\\php8"));
  TempDir dir;
  const AnsiString ran = dir / "php-ran";
  SetEnvironmentVariableA("RONDEX_FAKE_PHP_RAN", ran.c_str());
  const sRUN run = RunExe("/run:QM");
  SetEnvironmentVariableA("RONDEX_FAKE_PHP_RAN", nullptr);
  EXPECT_EQ(run.exitCode, 1u) << run.out;
  EXPECT_FALSE(PathExists(ran)) << run.out;
  const std::string changeable =
      "C:\\php8 can be changed by users who are not administrators (Everyone: write, append, attributes, delete, "
      "delete children)";
  // With no archive to compare it with, it cannot be taken over either.
  EXPECT_NE(run.out.find("TForm2::InstallPhp8: " + changeable + ", and there is no archive to compare it with ("),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("TForm2::CheckPhp8: " + changeable + "; php.exe was not run"), std::string::npos) << run.out;
}

namespace {
// A file where the data folder's parent should be: the folder cannot be made.
struct DataFolderBlocked {
  AnsiString data = StoreDataDir();
  AnsiString parent = ExtractFileDir(data);
  AnsiString aside = parent + ".aside";
  bool moved = false;
  DataFolderBlocked() {
    moved = MoveFileW(AnsiToWide(parent).c_str(), AnsiToWide(aside).c_str()) != 0;
    WriteFileBytes(parent, "not a folder");
  }
  ~DataFolderBlocked() {
    DeleteFileW(AnsiToWide(parent).c_str());
    if (moved) MoveFileW(AnsiToWide(aside).c_str(), AnsiToWide(parent).c_str());
  }
};
}  // namespace

TEST(Unattended, ADataFolderThatCannotBeMadeEndsTheRunWithoutAnOffer) {
  SeededStore store;
  sRUN run;
  {
    DataFolderBlocked blocked;
    ASSERT_TRUE(blocked.moved);
    run = RunExe("/run:QM");
  }
  EXPECT_NE(run.exitCode, 0u) << run.out;
  EXPECT_EQ(run.windowsSeen, 0);
  EXPECT_NE(run.out.find("Failed to create dir. "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Restart as Administrator"), std::string::npos) << run.out;
  EXPECT_EQ(store.file(), kParameterFile);
}
