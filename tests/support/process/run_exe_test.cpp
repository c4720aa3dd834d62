// The process runner against a fake php.exe that behaves as each case needs.
#include <gtest/gtest.h>

#include "support/process/run_exe.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

sPROCESSCOMMAND Php() { return {ExeDir() + "\\php.exe", {"-v"}}; }

}  // namespace

TEST(RunExe, TheLimitComesFromTheTimeOutOrVevuvuziri) {
  const struct {
    int seconds;
    const char* variable;
    DWORD limit;
  } cases[] = {
      {300, nullptr, 300000}, {300, "5000", 300000}, {0, nullptr, 120000}, {0, "5000", 5000}, {0, "0", 0},
      {0, "-1", 4294967295u}, {0, " +12x", 12},      {0, "x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RunExeLimit(c.seconds, c.variable), c.limit) << c.variable;
}

TEST(RunExe, VevuvuziriIsReadFromTheEnvironmentEvenWhenEmpty) {
  const struct {
    const char* variable;  // null: not set
    DWORD limit;
  } cases[] = {{nullptr, 120000}, {"", 0}, {"5000", 5000}, {" 7", 7}};
  for (const auto& c : cases) {
    EnvVar limit("VEVUVUZIRI", c.variable);
    EXPECT_EQ(RunExeLimitHere(0), c.limit) << (c.variable ? c.variable : "(not set)");
    EXPECT_EQ(RunExeLimitHere(2), 2000u);
  }
}

TEST(RunExe, OutputErrorsAndTimeOuts) {
  AnsiString out, err, error;
  EXPECT_FALSE(RunExeWait(Php(), nullptr, &err, &error, 5, nullptr));

  {
    EXPECT_TRUE(RunExeWait(Php(), &out, &err, &error, 60, nullptr)) << error;
    EXPECT_EQ(out.rfind("PHP 8.2.12 (cli)", 0), 0u) << out;
    EXPECT_EQ(err, "");
    EXPECT_EQ(error, "");
  }
  {
    EnvVar mode("RONDEX_FAKE_PHP", "stderr");
    EXPECT_FALSE(RunExeWait(Php(), &out, &err, &error, 60, nullptr));
    EXPECT_EQ(error, "EXE error. PHP Warning:  Module \"openssl\" is already loaded in Unknown on line 0\n");
    EXPECT_EQ(err.rfind("PHP Warning", 0), 0u);
  }
  {
    // More than a pipe holds: read while the program writes, nothing lost.
    EnvVar mode("RONDEX_FAKE_PHP", "flood");
    EXPECT_TRUE(RunExeWait(Php(), &out, &err, &error, 60, nullptr)) << error;
    EXPECT_EQ(out.size(), 16384u * 64 + 3);
    EXPECT_EQ(out.substr(out.size() - 3), "END");
  }
  {
    // The limit passes; the program is left running and ends on its own.
    TempDir dir;
    const AnsiString done = dir / "done";
    EnvVar mode("RONDEX_FAKE_PHP", "sleep");
    EnvVar ms("RONDEX_FAKE_PHP_MS", "1500");
    EnvVar marker("RONDEX_FAKE_PHP_DONE", done.c_str());
    EnvVar limit("VEVUVUZIRI", "300");
    DWORD code = 0;
    EXPECT_FALSE(RunExeWait(Php(), &out, &err, &error, 0, nullptr, &code));
    EXPECT_EQ(error, "Timeout (300 ms) for '" + Php().Line() + "'");
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_FALSE(PathExists(done));
    for (int i = 0; i < 200 && !PathExists(done); ++i) Sleep(50);
    EXPECT_TRUE(PathExists(done));
  }
  {
    // The exit code comes back; the result does not depend on it.
    EnvVar mode("RONDEX_FAKE_PHP", "dead");
    DWORD code = 0;
    EXPECT_TRUE(RunExeWait(Php(), &out, &err, &error, 60, nullptr, &code)) << error;
    EXPECT_EQ(code, 0xC0000135u);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(RunExeWait(Php(), &out, &err, &error, 60, nullptr)) << error;
  }
  {
    EnvVar mode("RONDEX_FAKE_PHP", "sleep");
    EXPECT_TRUE(RunExeWait(Php(), &out, &err, &error, -1, nullptr));  // started, not waited for
    EXPECT_EQ(out, "");
    EXPECT_EQ(error, "");
  }
  EXPECT_FALSE(RunExeWait({"c:\\no such folder\\php.exe", {"-v"}}, &out, &err, &error, 5, nullptr));
  // Windows names a missing folder 3, Wine 2.
  EXPECT_EQ(error.rfind("Could not start command '\"c:\\no such folder\\php.exe\" -v', error ", 0), 0u) << error;
}

// Only a program named by its full path is started: a bare or relative name
// would be looked for in the current folder and beside the exe first, where
// anybody may have left a program of that name.
TEST(RunExe, AProgramNotNamedByItsFullPathIsNotSearchedFor) {
  TempDir dir;
  const AnsiString ran = dir / "ran";
  ASSERT_TRUE(CopyFileW(AnsiToWide(ExeDir() + "\\php.exe").c_str(), AnsiToWide(dir / "planted-rx.exe").c_str(), FALSE));
  EnvVar marker("RONDEX_FAKE_PHP_RAN", ran.c_str());
  CurrentFolder here(dir.path());
  for (const char* program : {"planted-rx.exe", "planted-rx", ".\\planted-rx.exe", "C:planted-rx.exe"}) {
    AnsiString out, err, error;
    EXPECT_FALSE(RunExeWait({program, {"-v"}}, &out, &err, &error, 5, nullptr)) << program;
    EXPECT_EQ(error,
              "Could not start command '" + AnsiString(program) + " -v': the program is not named by its full path");
  }
  EXPECT_FALSE(PathExists(ran));
}

// Each argument reaches the program as it was given, whatever it ends with or holds.
TEST(RunExe, ArgumentsArriveAsGiven) {
  EnvVar mode("RONDEX_FAKE_PHP", "args");
  const std::vector<AnsiString> arguments = {"plain",
                                             "",
                                             "two words",
                                             "C:\\trailing\\",
                                             "C:\\a b\\",
                                             "say \"hi\"",
                                             "back\\\"quote",
                                             "\\\\server\\share",
                                             "tab\there",
                                             "ends\\\\",
                                             "\"",
                                             "/grant:r *S-1-1-0:(OI)(CI)F"};
  AnsiString expected;
  for (const AnsiString& argument : arguments) expected += "<" + argument + ">\n";
  AnsiString out, err, error;
  ASSERT_TRUE(RunExeWait({ExeDir() + "\\php.exe", arguments}, &out, &err, &error, 60, nullptr)) << error;
  EXPECT_EQ(out, expected);
}
