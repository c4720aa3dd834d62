// A store the previous program prepared, as a fleet's unattended run meets it:
// its C:\php8 was unpacked under the drive's root and inherited a list that
// lets every user change it (Windows: "Authenticated Users: Modify"; as Wine
// can make it, mode 777). The real rondex-install.exe in this Wine prefix.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "support/files/file_utils.h"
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

namespace {

// What an ordinary user of the PC does meanwhile, as a program of the build
// machine (Wine's links are Unix links): waits, bounded, until a run's
// folder appears in the staging container, then makes a link to the victim
// at the path given (replacing what is there), and leaves a mark that it did.
const char kRacer[] =
    "container=$1; victim=$2; link=$3; mark=$4\n"
    "i=0\n"
    "while [ $i -lt 6000 ]; do\n"
    "  if [ -n \"$(ls -A \"$container\" 2>/dev/null)\" ]; then\n"
    "    rm -rf \"$link\" && ln -s \"$victim\" \"$link\" && : > \"$mark\"\n"
    "    exit 0\n"
    "  fi\n"
    "  sleep 0.005; i=$((i+1))\n"
    "done\n"
    "exit 1\n";

// Every file below a folder with its bytes, links not entered.
std::map<AnsiString, std::string> Contents(const AnsiString& folder) {
  std::map<AnsiString, std::string> files;
  WIN32_FIND_DATAW entry;
  HANDLE h = FindFirstFileW(AnsiToWide(folder + "\\*").c_str(), &entry);
  if (h == INVALID_HANDLE_VALUE) return files;
  do {
    const AnsiString name = WideToAnsi(entry.cFileName);
    if (name == "." || name == "..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (const auto& [path, bytes] : Contents(folder + "\\" + name)) files[name + "\\" + path] = bytes;
    } else {
      files[name] = ReadFileBytes(folder + "\\" + name);
    }
  } while (FindNextFileW(h, &entry));
  FindClose(h);
  return files;
}

}  // namespace

// A hostile C:\ during an unattended QM: a user makes links where the run
// writes, moves or clears. A folder outside C:\php8 (here: one standing for
// a program's folder under Program Files) stays byte for byte as it was, and
// the run either fails with one line or succeeds without touching it.
TEST(PreparedStore, LinksAUserMakesInTheDrivesRootTurnNothingAgainstTheVictim) {
  if (UnixPath("C:\\").empty()) GTEST_SKIP() << "links are made as Wine's Unix links";
  const std::string php = ReadFileBytes(ExeDir() + "\\php.exe");
  struct Case {
    const char* name;
    const char* before;  // made before the run: "" none, "lookalike" a user's folder named like a staging folder,
                         // "container" a link in place of the staging container
    const char* raced;   // what the racer replaces with a link once staging begins ("" none)
    DWORD exitCode;
    const char* line;  // in the run's output
  };
  const Case cases[] = {
      {"a link at C:\\php8 once staging begins", "", "C:\\php8", 1,
       "TForm2::InstallPhp8: C:\\php8 appeared during the unpacking; nothing was installed"},
      {"a swapped subfolder in a user's folder named like a staging folder", "lookalike",
       "C:\\~php8.rondex-unpack.dead-1\\sub", 0, "PHP8 installation job finished!"},
      {"a link in place of the staging container", "container", "", 1,
       "TForm2::InstallPhp8: C:\\~php8.rondex-unpack is a link (junction, symbolic link or mount point): it is not "
       "used; nothing was unpacked"},
  };
  for (const Case& c : cases) {
    NoRuntime clean;
    SeededStore store;
    TempDir work;
    const AnsiString victim = "C:\\Program Files\\Rondex victim";
    ASSERT_TRUE(ForceDirectories(victim + "\\sub")) << c.name;
    WriteFileBytes(victim + "\\php.exe", "the victim's own program");
    WriteFileBytes(victim + "\\sub\\data.txt", "the victim's data");
    const std::map<AnsiString, std::string> victimBefore = Contents(victim);
    const AnsiString container = "C:\\~php8.rondex-unpack", lookalike = "C:\\~php8.rondex-unpack.dead-1";
    // Many items, so that the unpacking takes a while.
    std::vector<sZIPITEM> items = {{"php8/php.exe", php}};
    for (int i = 0; i < 1500; ++i) items.push_back({"php8/ext/f" + std::to_string(i) + ".txt", "item"});
    const AnsiString archive = work / "php8x64.zip";
    ASSERT_TRUE(BuildZip(archive, items));
    RemoveTree(AnsiToWide(container));
    RemoveTree(AnsiToWide(lookalike));
    const std::string what = c.before;
    if (what == "lookalike") {
      ASSERT_TRUE(ForceDirectories(lookalike + "\\sub"));
    } else if (what == "container") {
      ASSERT_TRUE(MakeUnixLink(victim, container));
    }
    const AnsiString mark = work / "raced";
    if (*c.raced) {
      const AnsiString racer = work / "racer.sh";
      WriteFileBytes(racer, kRacer);
      // The container is made by the run itself; the racer watches it from the start.
      std::string command = "Z:\\bin\\sh \"" + UnixPath(racer) + "\" \"" + UnixPath(container) + "\" \"" +
                            UnixPath(victim) + "\" \"" + UnixPath(c.raced) + "\" \"" + UnixPath(mark) + "\"";
      STARTUPINFOA startup = {};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION racing = {};
      ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &racing))
          << c.name;
      if (racing.hThread) CloseHandle(racing.hThread);
      if (racing.hProcess) CloseHandle(racing.hProcess);
    }
    const sRUN run = RunExe("/run:QM /zip:\"" + archive + "\"");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.name << "\n" << run.out;
    if (*c.raced) {
      EXPECT_TRUE(PathExists(mark)) << c.name << ": the racer did not act";
    }
    EXPECT_EQ(Contents(victim), victimBefore) << c.name;
    // The links go, never what they lead to.
    for (const AnsiString& link : {AnsiString("C:\\php8"), container, lookalike + "\\sub"}) {
      WIN32_FIND_DATAW entry;
      HANDLE h = FindFirstFileW(AnsiToWide(link).c_str(), &entry);
      if (h == INVALID_HANDLE_VALUE) continue;
      FindClose(h);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) RemoveUnixLink(link);
    }
    RemoveTree(AnsiToWide(lookalike));
    RemoveTree(AnsiToWide(victim));
  }
}
