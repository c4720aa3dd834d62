// A vendor library that faults inside the call the tool makes: the run still
// ends with the fault's code, as without the tool's filter, and leaves a
// minidump and a logbook line that names it. The real rondex-install.exe,
// copied into a folder of the test with the Dolvane double beside it.
#include <gtest/gtest.h>

#include "support/diagnostics/crash_dump.h"
#include "support/security/admin_only_acl.h"
#include "support/security/tool_folder.h"
#include "tests/common/store_seed.h"
#include "tests/common/test_support.h"
#include "tests/e2e/seeded_store.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// The tool's own folder, which only the administrators may open.
AnsiString ToolFolder() { return WideToAnsi(CommonAppDataFolder()) + "\\" + WideToAnsi(kToolFolderName); }

std::vector<AnsiString> DumpsIn(const AnsiString& folder) {
  std::vector<AnsiString> dumps;
  for (const AnsiString& name : ListFiles(folder))
    if (name.rfind(kCrashDumpPrefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".dmp")
      dumps.push_back(folder + "\\" + name);
  return dumps;
}
std::vector<AnsiString> Dumps() { return DumpsIn(ToolFolder()); }

}  // namespace

TEST(Crash, AFaultInTheDolvaneLibraryLeavesADumpAndALogbookLine) {
  SeededStore store;
  TempDir folder;
  const AnsiString exe = folder / "rondex-install.exe";
  ASSERT_TRUE(CopyFromBuild("rondex-install.exe", exe));
  ASSERT_TRUE(CopyFromBuild("dolvane_double.dll", folder / "dolvaneapi.dll"));
  for (const AnsiString& old : Dumps()) DeleteFileW(AnsiToWide(old).c_str());

  const EnvVar fault("RONDEX_DOLVANE_FAULT", "1");
  const sRUN run = RunExe("/run:FRA-PREPARE /ip:127.0.0.4", exe);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << std::hex << run.exitCode << "\n"
                                                                          << run.out;
  const std::vector<AnsiString> dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u) << run.out;
  // Nowhere that users may read: not beside the logbook, where dumps went before.
  EXPECT_TRUE(DumpsIn(StoreDataDir()).empty());
  // The folder and the dump: nobody but SYSTEM and the administrators has any
  // right (under Wine: no right for others in the Unix mode).
  for (const AnsiString& path : {ToolFolder(), dumps[0]}) {
    AnsiString problem;
    EXPECT_EQ(AdminOnlyState(AnsiToWide(path), problem, eREACH::kOpen), eADMINONLY::kYes) << problem;
  }
  const std::string bytes = ReadFileBytes(dumps[0]);
  EXPECT_EQ(bytes.substr(0, 4), "MDMP");
  EXPECT_GT(bytes.size(), 1000u);
  const std::string log = SeededStore::Logbooks().substr(store.logBefore.size());
  const size_t line = log.find("Crash: exception C0000005 at ");
  ASSERT_NE(line, std::string::npos) << log;
  const std::string rest = log.substr(line, log.find('\n', line) - line);
  EXPECT_NE(rest.find("dump written to " + dumps[0]), std::string::npos) << rest;
  for (const AnsiString& dump : dumps) DeleteFileW(AnsiToWide(dump).c_str());
}
