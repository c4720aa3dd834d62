// The folder the tool keeps for what only administrators may read: made with
// a list of its own, and one that somebody else made or may open is not used.
#include <gtest/gtest.h>

#include "support/security/admin_only_acl.h"
#include "support/security/tool_folder.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

TEST(ToolFolder, MadeForTheAdministratorsAloneAndNotUsedWhenAnotherCouldReachIt) {
  TempDir other;
  const struct {
    const char* name;
    void (*before)(const AnsiString& folder, const AnsiString& elsewhere);
    const char* problem;  // "" when the folder is used
  } cases[] = {
      {"missing", [](const AnsiString&, const AnsiString&) {}, ""},
      {"made before by the tool",
       [](const AnsiString& f, const AnsiString&) {
         AnsiString problem;
         PrepareToolFolder(AnsiToWide(f.substr(0, f.rfind('\\'))), problem);
       },
       ""},
      // Under Wine a list that lets Everyone change it is a 777 folder.
      {"open to everyone",
       [](const AnsiString& f, const AnsiString&) {
         CreateDirectoryW(AnsiToWide(f).c_str(), nullptr);
         LetEveryoneChange(f);
       },
       "can be opened by users who are not administrators"},
      {"a link to a folder of a user's",
       [](const AnsiString& f, const AnsiString& elsewhere) { MakeUnixLink(elsewhere, f); }, "is a link"},
  };
  for (const auto& c : cases) {
    TempDir appData;
    const AnsiString folder = appData / "RondexInstall";
    c.before(folder, other.path());
    AnsiString problem;
    const std::wstring made = PrepareToolFolder(AnsiToWide(appData.path()), problem);
    if (*c.problem == 0) {
      EXPECT_EQ(WideToAnsi(made), folder) << c.name << ": " << problem;
      AnsiString why;
      EXPECT_EQ(AdminOnlyState(made, why, eREACH::kOpen), eADMINONLY::kYes) << c.name << ": " << why;
    } else {
      EXPECT_TRUE(made.empty()) << c.name;
      EXPECT_NE(problem.find(c.problem), AnsiString::npos) << c.name << ": " << problem;
      EXPECT_NE(problem.find("it is not used"), AnsiString::npos) << c.name << ": " << problem;
    }
    if (c.before == cases[3].before) RemoveUnixLink(folder);
  }
  // Nothing was made in what the link led to.
  EXPECT_TRUE(ListFiles(other.path()).empty());
}
