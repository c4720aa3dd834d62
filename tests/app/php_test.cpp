// Unpacking PHP and checking it, with the PHP folders pointed at the test's own.
#include <gtest/gtest.h>

#include "app/form2.h"
#include "support/text_convert.h"
#include "tests/common/env_fixture.h"
#include "tests/common/zip_builder.h"

using namespace rxtest;

namespace {

const char* kBanner =
    "PHP 8.2.12 (cli) (built: Oct 24 2023 21:15:15) (NTS Visual C++ 2019 x64)\n"
    "Copyright (c) The PHP Group\nZend Engine v4.2.12, Copyright (c) Zend Technologies\n";

struct Php {
  EnvMachine m;
  std::unique_ptr<cENVIRON> env = m.make();
  TForm2 form;
  AnsiString base = m.root / "drive";
  Php() {
    CreateDirectoryW(AnsiToWide(base).c_str(), nullptr);
    MessageBoxRecorder quiet;
    form.Create();
    form.PhpBase = base + "\\";
    form.PhpFolder = base + "\\php8";
    form.PhpCheckCommand = "\"" + ExeDir() + "\\php.exe\" -v";
  }
  std::vector<AnsiString> install(const AnsiString& archive) {
    form.Edit1.SetText(archive);
    MessageBoxRecorder boxes;
    form.InstallPhp8();
    return boxes.texts();
  }
  std::vector<AnsiString> check() {
    MessageBoxRecorder boxes;
    form.CheckPhp8();
    return boxes.texts();
  }
};

}  // namespace

TEST(InstallPhp8, UnpacksUnderTheBaseFolderOnceAndSkipsEmptyItems) {
  Php p;
  const AnsiString archive = p.m.root / "php8x64.zip";
  ASSERT_TRUE(BuildZip(archive, {{"php8/", ""},
                                 {"php8/php.exe", "MZ fake"},
                                 {"php8/ext/php_curl.dll", std::string(70000, 'c')},
                                 {"php8/empty.ini", ""}}));
  EXPECT_EQ(p.install("  " + archive + " "), std::vector<AnsiString>{"PHP8 installation job finished!"});
  EXPECT_EQ(ReadFileBytes(p.base + "\\php8\\php.exe"), "MZ fake");
  EXPECT_EQ(ReadFileBytes(p.base + "\\php8\\ext\\php_curl.dll").size(), 70000u);
  EXPECT_FALSE(PathExists(p.base + "\\php8\\empty.ini"));
  EXPECT_EQ(p.install(archive), std::vector<AnsiString>{"Dir. c:\\php8 already exists!"});

  Php top;
  const AnsiString flat = top.m.root / "flat.zip";
  ASSERT_TRUE(BuildZip(flat, {{"php.exe", "x"}}));
  EXPECT_EQ(top.install(flat), std::vector<AnsiString>{"PHP8 installation job finished!"});
  EXPECT_TRUE(PathExists(top.base + "\\php.exe"));
  EXPECT_FALSE(PathExists(top.base + "\\php8"));
}

TEST(InstallPhp8, FailuresAreNamedAndTheClosingMessageFollowsItemFailures) {
  Php p;
  EXPECT_EQ(p.install(""), std::vector<AnsiString>{"TForm2::InstallPhp8: Could not open "});
  EXPECT_EQ(p.install("E:\\bodata\\paketo\\missing.zip"),
            std::vector<AnsiString>{"TForm2::InstallPhp8: Could not open E:\\bodata\\paketo\\missing.zip"});
  WriteFileBytes(p.m.root / "text.zip", "no zip");
  EXPECT_EQ(p.install(p.m.root / "text.zip"),
            std::vector<AnsiString>{"TForm2::InstallPhp8: Could not open " + (p.m.root / "text.zip")});

  const AnsiString archive = p.m.root / "blocked.zip";
  ASSERT_TRUE(BuildZip(archive, {{"php8/a.txt", "a"}, {"php8/b.txt", "b"}, {"php8/c.txt", "c"}}));
  ASSERT_TRUE(CreateDirectoryW(AnsiToWide(p.base + "\\php8").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(AnsiToWide(p.base + "\\php8\\b.txt").c_str(), nullptr));
  p.form.PhpFolder = p.base + "\\not yet";  // unpack although the folder is there
  EXPECT_EQ(p.install(archive),
            (std::vector<AnsiString>{"TForm2::InstallPhp8: Item 1 ZIP error for php8/b.txt: Couldn't create/open file",
                                     "PHP8 installation job finished!"}));
  EXPECT_TRUE(PathExists(p.base + "\\php8\\a.txt"));
  EXPECT_FALSE(PathExists(p.base + "\\php8\\c.txt"));

  const AnsiString nothing = p.m.root / "nothing.zip";
  ASSERT_TRUE(BuildZip(nothing, {{"../..", "x"}}));
  EXPECT_EQ(p.install(nothing),
            (std::vector<AnsiString>{"TForm2::InstallPhp8: Item 0 ZIP error for ../..: Couldn't create/open file",
                                     "PHP8 installation job finished!"}));
}

TEST(CheckPhp8, ShowsTheBannerOrWhatWentWrong) {
  Php p;
  EXPECT_EQ(p.check(), std::vector<AnsiString>{AnsiString("PHP seems to be ok:\r\n\r\n") + kBanner});
  SetEnvironmentVariableA("RONDEX_FAKE_PHP", "stderr");
  EXPECT_EQ(p.check(), std::vector<AnsiString>{
                           "EXE error. PHP Warning:  Module \"openssl\" is already loaded in Unknown on line 0\n"});
  SetEnvironmentVariableA("RONDEX_FAKE_PHP", nullptr);
  p.form.PhpCheckCommand = "c:\\nowhere-rx\\php.exe -v";
  auto shown = p.check();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Could not start command 'c:\\nowhere-rx\\php.exe -v', error ", 0), 0u) << shown[0];
}
