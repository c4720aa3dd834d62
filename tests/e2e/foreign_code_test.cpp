// The tool is started as administrator from wherever it was saved: a
// downloads folder or a USB stick, with a current folder where others may
// have left files. Nothing left there under the name of a library the tool
// loads or a program it starts may run in its process. The real
// rondex-install.exe, copied into a folder of the test.
#include <gtest/gtest.h>

#include "tests/common/store_seed.h"
#include "tests/common/test_support.h"
#include "tests/e2e/seeded_store.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// What was loaded or run of the planted files: the marks they leave.
std::vector<AnsiString> Marks(const std::vector<AnsiString>& folders) {
  std::vector<AnsiString> marks;
  for (const AnsiString& folder : folders)
    for (const AnsiString& name : ListFiles(folder)) {
      const size_t dot = name.rfind('.');
      const AnsiString ending = dot == AnsiString::npos ? "" : name.substr(dot);
      if (ending == ".loaded" || ending == ".ran") marks.push_back(folder + "\\" + name);
    }
  return marks;
}

bool Plant(const AnsiString& double_, const AnsiString& folder, const AnsiString& name) {
  return CopyFromBuild(double_.c_str(), folder + "\\" + name);
}

}  // namespace

TEST(ForeignCode, NothingPlantedWhereTheToolIsStartedIsLoadedOrRun) {
  SeededStore store;
  TempDir downloads, here;
  const AnsiString exe = downloads / "rondex-install.exe";
  ASSERT_TRUE(CopyFromBuild("rondex-install.exe", exe));
  // Windows' own libraries that are not among its known DLLs, and the
  // programs the tool starts, beside the exe and in the current folder. The
  // Dolvane library only in the current folder: beside the exe is where it
  // belongs.
  for (const AnsiString& folder : {downloads.path(), here.path()}) {
    for (const char* name : {"version.dll", "wininet.dll"}) ASSERT_TRUE(Plant("planted_library.dll", folder, name));
    for (const char* name : {"icacls.exe", "php.exe"}) ASSERT_TRUE(Plant("planted_program.exe", folder, name));
  }
  ASSERT_TRUE(Plant("planted_library.dll", here.path(), "dolvaneapi.dll"));
  ASSERT_TRUE(Plant("planted_program.exe", here.path(), "qelmaster.exe"));
  // The tests' Wine takes a wininet.dll found by the search before its own,
  // as Windows does (see wine-run). Not so version.dll: Wine's own user32
  // imports it, so a planted one loaded would be Wine's doing, whatever the
  // tool does; the import check of the build keeps it out of the exe.

  const std::vector<AnsiString> planted = {downloads.path(), here.path()};
  const struct {
    const char* arguments;
    bool checksDolvane;
  } runs[] = {
      {"/?", false},
      {"/run:QM", false},
      {"/run:FRA-PREPARE /ip:127.0.0.4", true},
      {"/run:FRA-SETUP /ip:127.0.0.4", true},
      {"/run:MYF", false},
  };
  int fresh = 0;
  for (const auto& run : runs) {
    // A working folder the run makes, and finds empty: the grant's moment.
    std::string file = kParameterFile;
    const AnsiString folder = store.dir / ("mail" + std::to_string(++fresh));
    file.insert(file.find("<Marvolen>\n") + 11, "\t<MailDataPath>" + AnsiToUtf8(folder) + "</MailDataPath>\n");
    WriteFileBytes(store.install + "\\marvolen.xml", file);
    const sRUN result = RunExe(run.arguments, exe, here.path());
    EXPECT_EQ(Marks(planted), std::vector<AnsiString>{}) << run.arguments << "\n" << result.out;
    if (std::string(run.arguments) != "/?") {
      EXPECT_TRUE(PathExists(folder)) << run.arguments << "\n" << result.out;
    }
    // Only in the current folder, the Dolvane library is not there for the tool.
    if (run.checksDolvane) {
      EXPECT_NE(result.out.find("LoadLibrary() failed, error 126"), std::string::npos) << result.out;
    }
  }

  // The window, from the same place.
  {
    Installer app(exe, here.path());
    ASSERT_TRUE(app.driver);
    EXPECT_NE(app.driver->WaitForMainWindow(60000), nullptr);
  }
  EXPECT_EQ(Marks(planted), std::vector<AnsiString>{});
}
