// A store the previous program prepared, as a fleet's unattended run meets it:
// its C:\php8 was unpacked under the drive's root and inherited a list that
// lets every user change it (Windows: "Authenticated Users: Modify"; as Wine
// can make it, mode 777). The real rondex-install.exe in this Wine prefix.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/security/admin_only_acl.h"
#include "tests/common/test_support.h"
#include "tests/common/zip_builder.h"
#include "tests/e2e/seeded_store.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// The folders a runtime moved aside is kept in, C:\php8.old-<date>.
std::vector<AnsiString> AsideFolders() {
  std::vector<AnsiString> found;
  WIN32_FIND_DATAW entry;
  HANDLE h = FindFirstFileW(L"C:\\php8.old-*", &entry);
  if (h == INVALID_HANDLE_VALUE) return found;
  do found.push_back("C:\\" + WideToAnsi(entry.cFileName));
  while (FindNextFileW(h, &entry));
  FindClose(h);
  return found;
}

// No runtime before a case, and none left after it, whatever it asserted.
struct NoRuntime {
  NoRuntime() { Clean(); }
  ~NoRuntime() { Clean(); }
  static void Clean() {
    RemoveTree(L"C:\\php8");
    for (const AnsiString& aside : AsideFolders()) RemoveTree(AnsiToWide(aside));
  }
};

std::vector<AnsiString> TextsOf(const nlohmann::json& report, const char* step) {
  std::vector<AnsiString> texts;
  for (const auto& s : report["steps"])
    if (s["name"] == step)
      for (const auto& t : s["texts"]) texts.push_back(Utf8ToAnsi(t.get<std::string>()));
  return texts;
}

}  // namespace

TEST(PreparedStore, ARuntimeInPlaceRunsOnlyAsTheArchiveAndIsReplacedOnlyWhenAsked) {
  const std::string php = ReadFileBytes(ExeDir() + "\\php.exe");
  struct Case {
    const char* name;
    const char* file;     // written into C:\php8 after the archive's files; null for none
    const char* options;  // beside /run:QM
    DWORD exitCode;
    const char* outcome;  // of the unpacking: "trusted", "refused" or "replaced"
  };
  const Case cases[] = {
      {"the archive's own", nullptr, "", 0, "trusted"},
      {"one byte changed", "php.ini", "", 1, "refused"},
      {"one DLL more", "ext\\php_evil.dll", "", 1, "refused"},
      {"another version, /php:replace", "php.ini", " /php:replace", 0, "replaced"},
  };
  for (const Case& c : cases) {
    NoRuntime clean;
    SeededStore store;
    const AnsiString archive = store.dir / "php8x64.zip", report = store.dir / "report.json";
    ASSERT_TRUE(BuildZip(archive, {{"php8/php.exe", php}, {"php8/php.ini", "8.2"}}));
    ASSERT_TRUE(CreateDirectoryW(L"C:\\php8", nullptr));
    ASSERT_TRUE(CreateDirectoryW(L"C:\\php8\\ext", nullptr));
    WriteFileBytes("C:\\php8\\php.exe", php);
    WriteFileBytes("C:\\php8\\php.ini", "8.2");
    if (c.file) WriteFileBytes("C:\\php8\\" + AnsiString(c.file), "8.1");
    ASSERT_TRUE(LetEveryoneChange("C:\\php8")) << c.name;

    const sRUN run = RunExe("/run:QM /zip:\"" + archive + "\" /report:\"" + report + "\"" + c.options);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.out;
    const nlohmann::json json = nlohmann::json::parse(ReadFileBytes(report), nullptr, false);
    ASSERT_TRUE(json.is_object()) << c.name << "\n" << run.out;
    const std::vector<AnsiString> unpacking = TextsOf(json, "InstallPhp8");
    const std::string outcome = c.outcome;
    AnsiString problem;
    if (outcome == "trusted") {
      EXPECT_EQ(unpacking, (std::vector<AnsiString>{"C:\\php8 was made changeable by administrators only",
                                                    "Dir. c:\\php8 already exists!"}))
          << c.name;
      EXPECT_EQ(AdminOnlyTreeState(L"C:\\php8", problem), eADMINONLY::kYes) << c.name << ": " << problem;
    } else if (outcome == "refused") {
      ASSERT_FALSE(unpacking.empty()) << c.name;
      EXPECT_EQ(unpacking.back().rfind("TForm2::InstallPhp8: C:\\php8 is not what " + archive + " unpacks (", 0), 0u)
          << unpacking.back();
      EXPECT_NE(unpacking.back().find("answer Yes, or run with /php:replace"), AnsiString::npos) << unpacking.back();
      EXPECT_EQ(AdminOnlyTreeState(L"C:\\php8", problem), eADMINONLY::kChangeable) << c.name;
      EXPECT_TRUE(AsideFolders().empty()) << c.name;
    } else {
      const std::vector<AnsiString> aside = AsideFolders();
      ASSERT_EQ(aside.size(), 1u) << c.name;
      EXPECT_EQ(ReadFileBytes(aside[0] + "\\php.ini"), "8.1") << c.name;
      EXPECT_EQ(ReadFileBytes("C:\\php8\\php.ini"), "8.2") << c.name;
      EXPECT_EQ(unpacking.back(), "PHP8 installation job finished!") << c.name;
    }
    // php.exe ran only from a runtime that is the archive and the administrators'.
    const bool ran = run.out.find("PHP seems to be ok") != std::string::npos;
    EXPECT_EQ(ran, outcome != "refused") << c.name << "\n" << run.out;
  }
}
