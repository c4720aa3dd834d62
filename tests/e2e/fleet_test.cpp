// What a fleet does with the tool: /check first, which changes nothing of the
// machine and shows what the real run then does; the real run; a second one,
// which finds the store prepared and changes nothing; and RESTORE, which puts
// back the parameter file of before the run, and can itself be undone. The
// reports of these runs are left in build/<arch>/fleet-reports for the
// fleet summary's test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/files/file_utils.h"
#include "tests/common/store_seed.h"
#include "tests/common/test_support.h"
#include "tests/common/zip_builder.h"
#include "tests/doubles/loopback_http.h"
#include "tests/e2e/machine_snapshot.h"
#include "tests/e2e/seeded_store.h"
#include "text/text_convert.h"
#include "text/unified_diff.h"

using namespace rxtest;

namespace {

struct sMACHINE {
  Snapshot files, software32, software64, user;
};

// The user's folder of temporary files, without its trailing backslash.
std::wstring TempFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  std::wstring folder(path, n);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

// Everything of C:\ and of the registry's software keys that a run could
// change, but for what every program of the suite touches at its start (the
// data folder: logbook, catalog), the temporary folder (where the test keeps
// its files, these reports among them), and what Wine and WinINet keep up for
// any program: WinINet's cookie index and the user's keys but the suite's.
// CTest runs this case alone: the other suites change the same prefix.
sMACHINE TakeMachine() {
  wchar_t windows[MAX_PATH + 1] = {};
  GetWindowsDirectoryW(windows, MAX_PATH + 1);
  Snapshot files = FilesBelow(L"C:", {AnsiToWide(StoreDataDir()), TempFolder()}, {windows});
  std::erase_if(files, [](const auto& entry) { return entry.first.find("Cookies\\") != std::string::npos; });
  // Of the user's keys, the suite's own: the others are Wine's and WinINet's.
  Snapshot user = RegistryBelow(HKEY_CURRENT_USER, L"Software\\Corvanel", 0);
  return {files, RegistryBelow(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_WOW64_32KEY),
          RegistryBelow(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_WOW64_64KEY), user};
}

std::string Changes(const sMACHINE& before, const sMACHINE& after) {
  return Differences(before.files, after.files) + Differences(before.software32, after.software32) +
         Differences(before.software64, after.software64) + Differences(before.user, after.user);
}

nlohmann::json Report(const AnsiString& path) { return nlohmann::json::parse(ReadFileBytes(path), nullptr, false); }

const nlohmann::json& StepOf(const nlohmann::json& report, const char* name) {
  for (const auto& step : report["steps"])
    if (step["name"] == name) return step;
  static const nlohmann::json none;
  ADD_FAILURE() << "no step " << name << " in " << report.dump();
  return none;
}

// Where the reports stay for the fleet summary's test.
AnsiString FleetReports() {
  const AnsiString folder = ExeDir() + "\\..\\fleet-reports";
  CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr);
  return folder;
}

}  // namespace

TEST(Fleet, ACheckChangesNothingAndShowsWhatTheRunThenDoesWhichASecondRunFindsDone) {
  cLOOPBACKHTTP backOffice(20104);
  ASSERT_NE(backOffice.port(), 0) << "port 20104 is taken";
  backOffice.setBody("NerivoxPro v.2.0.4.6");
  // The store's Dolvane library beside the exe, so that the franchise's runs can succeed.
  const EnvVar dolvane("RONDEX_DOLVANE_VERSION", "5.0.4.10");
  for (const char* workflow : {"QM", "FRA-SETUP", "FRA-PREPARE", "MYF"}) {
    SeededStore store;
    TempDir here;
    const AnsiString exe = here / "rondex-install.exe";
    ASSERT_TRUE(CopyFromBuild("rondex-install.exe", exe));
    ASSERT_TRUE(CopyFromBuild("dolvane_double.dll", here / "dolvaneapi.dll"));
    const AnsiString archive = here / "php8x64.zip";
    ASSERT_TRUE(BuildZip(archive, {{"php8/php.exe", ReadFileBytes(ExeDir() + "\\php.exe")}}));
    const std::string common = std::string(" /zip:\"") + archive + "\" /ip:127.0.0.1 /report:\"" + here.path();
    const std::string run = std::string("/run:") + workflow + common;

    // Every program of the suite makes the working folders its parameter file
    // names when it starts: a first check makes them, as the real run would.
    RunExe(run + "\\warm.json\" /check", exe);
    const sMACHINE before = TakeMachine();
    const std::string original = store.file();
    const sRUN checked = RunExe(run + "\\check.json\" /check", exe);
    const sMACHINE afterCheck = TakeMachine();
    EXPECT_EQ(Changes(before, afterCheck), "") << workflow << "\n" << checked.out;
    const nlohmann::json check = Report(here / "check.json");
    ASSERT_TRUE(check.is_object()) << workflow << "\n" << checked.out;
    EXPECT_EQ(check["check"], true);
    EXPECT_EQ(check["exitCode"], checked.exitCode);

    const sRUN real = RunExe(run + "\\run.json\"", exe);
    const nlohmann::json done = Report(here / "run.json");
    ASSERT_TRUE(done.is_object()) << workflow << "\n" << real.out;
    // The check's exit code is the one the run then has: the franchise's and the
    // chain's succeed; MyF fails on the script this store lacks, before any change.
    EXPECT_EQ(checked.exitCode, real.exitCode) << workflow << "\n" << checked.out << "\n" << real.out;
    EXPECT_EQ(real.exitCode, std::string(workflow) == "MYF" ? 1u : 0u) << workflow << "\n" << real.out;
    for (const auto& step : check["steps"]) {
      const nlohmann::json& same = StepOf(done, step["name"].get<std::string>().c_str());
      EXPECT_EQ(step["outcome"], same["outcome"]) << workflow << " " << step["name"];
      EXPECT_EQ(step["changed"], same["changed"]) << workflow << " " << step["name"];
      EXPECT_EQ(step.value("diff", ""), same.value("diff", "")) << workflow << " " << step["name"];
    }
    if (std::string(workflow) != "MYF") {
      const std::string said = StepOf(check, "InstallPhp8")["texts"][0].get<std::string>();
      EXPECT_EQ(said.rfind("Would unpack 1 items (", 0), 0u) << said;
      EXPECT_TRUE(said.ends_with(" MB) into C:\\")) << said;
      EXPECT_EQ(StepOf(done, "InstallPhp8")["changed"], true);
      // The preparation's diff is the difference between the file before it and after it.
      const AnsiString second = store.install + "\\marvolen2.xml";
      const std::string prepared = PathExists(second) ? ReadFileBytes(second) : store.file();
      EXPECT_EQ(ReadFileBytes(store.install + "\\marvolen1.xml"), original);
      EXPECT_EQ(StepOf(done, "PrepareTaxSetup")["diff"],
                UnifiedDiff(original, prepared, "a/marvolen.xml", "b/marvolen.xml"))
          << workflow;
    }

    // The store is prepared now: the same run writes and changes nothing.
    const sRUN second = RunExe(run + "\\second.json\"", exe);
    const nlohmann::json again = Report(here / "second.json");
    ASSERT_TRUE(again.is_object()) << workflow << "\n" << second.out;
    for (const auto& step : again["steps"]) {
      if (step["name"] != "MyDataSetup") {
        EXPECT_EQ(step["changed"], false) << workflow << " " << step["name"];
      }
    }

    // RESTORE puts back the file of before the first run, and RESTORE again the run's.
    if (std::string(workflow) != "MYF") {
      const std::string prepared = store.file();
      const sRUN restore = RunExe("/run:RESTORE /backup:1 /report:\"" + here.path() + "\\restore.json\"", exe);
      EXPECT_EQ(restore.exitCode, 0u) << restore.out;
      EXPECT_EQ(store.file(), original) << workflow;
      EXPECT_EQ(Report(here / "restore.json")["backup"], "marvolen1.xml");
      const sRUN undo = RunExe("/run:RESTORE", exe);
      EXPECT_EQ(undo.exitCode, 0u) << undo.out;
      EXPECT_EQ(store.file(), prepared) << workflow;
    }

    for (const char* kind : {"check", "run", "second"})
      CopyFileW(AnsiToWide(here / (std::string(kind) + ".json")).c_str(),
                AnsiToWide(FleetReports() + "\\" + workflow + "-" + kind + ".json").c_str(), FALSE);
    RemoveTree(L"C:\\php8");
  }
}
