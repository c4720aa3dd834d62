// The command line of an unattended run.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/run_options.h"
#include "app/unattended_run.h"
#include "platform/system_calls.h"
#include "text/text_convert.h"

namespace {

// The program's own name comes first, quoted, with a blank in it, as
// Windows hands it over; the parser skips it.
std::wstring Line(const wchar_t* arguments) {
  return std::wstring(L"\"C:\\Program Files\\Corvanel\\rondex-install.exe\" ") + arguments;
}

}  // namespace

TEST(RunOptions, EachCommandLineGivesItsWorkflowFieldsOrTheArgumentAtFault) {
  struct Case {
    const wchar_t* arguments;
    const char* workflow = nullptr;  // the word of the workflow chosen
    std::optional<AnsiString> store = {}, ip = {}, zip = {}, report = {};
    bool help = false;
    std::optional<AnsiString> sha256 = {};
    const char* bad = nullptr;  // a part of the bad argument the error must name
    bool check = false;
    std::optional<long> backup = {};
    bool phpReplace = false;
  };
  const Case cases[] = {
      // The window as ever.
      {L""},
      {L"   "},
      // Good lines.
      {L"/run:FRA-SETUP /store:123 /ip:10.1.2.3 /zip:\"C:\\x\\php.zip\" /report:C:\\r\\report.json", "FRA-SETUP", "123",
       "10.1.2.3", "C:\\x\\php.zip", "C:\\r\\report.json"},
      {L"/RUN:qm", "QM"},
      {L"/Run:Fra-Prepare /IP:10.0.0.1", "FRA-PREPARE", {}, "10.0.0.1"},
      {L"/store:7 /run:myf", "MYF", "7"},
      {L"/run:QM /ip:0.0.0.0", "QM", {}, "0.0.0.0"},
      {L"/run:QM /ip:255.255.255.255", "QM", {}, "255.255.255.255"},
      {L"/zip:\"C:\\a b\\php.zip\" /run:FRA-SETUP", "FRA-SETUP", {}, {}, "C:\\a b\\php.zip"},
      {L"\"/report:C:\\my reports\\r.json\" /run:QM", "QM", {}, {}, {}, "C:\\my reports\\r.json"},
      {L"/run:QM /store:\" 12 \"", "QM", "12"},
      {L"/run:MYF /zip:C:\\Φάκελος\\php.zip", "MYF", {}, {}, "C:\\Φάκελος\\php.zip"},
      {.arguments = L"/run:FRA-SETUP /SHA256:BA7816BF8F01CFEA414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       .workflow = "FRA-SETUP",
       .sha256 = "BA7816BF8F01CFEA414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // A check run of any workflow, and a restore of a backup.
      {.arguments = L"/run:FRA-SETUP /check", .workflow = "FRA-SETUP", .check = true},
      {.arguments = L"/CHECK /run:myf", .workflow = "MYF", .check = true},
      {.arguments = L"/run:RESTORE", .workflow = "RESTORE"},
      {.arguments = L"/run:restore /backup:3 /check", .workflow = "RESTORE", .check = true, .backup = 3},
      {.arguments = L"/run:RESTORE /backup:999999999", .workflow = "RESTORE", .backup = 999999999},
      // A runtime in place that differs from the archive is replaced only when asked.
      {.arguments = L"/run:QM /php:replace", .workflow = "QM", .phpReplace = true},
      {.arguments = L"/PHP:Replace /run:FRA-SETUP /check", .workflow = "FRA-SETUP", .check = true, .phpReplace = true},
      // Help, whatever else is on the line.
      {.arguments = L"/?", .help = true},
      {.arguments = L"/run:QM /?", .help = true},
      {.arguments = L"/bogus /?", .help = true},
      // Bad lines.
      {.arguments = L"/bogus", .bad = "/bogus"},
      {.arguments = L"/run:QM /Bogus:1", .bad = "/Bogus:1"},
      {.arguments = L"/run", .bad = "/run"},
      {.arguments = L"/run:", .bad = "/run:"},
      {.arguments = L"/run:\" \"", .bad = "/run:"},
      {.arguments = L"/run:SETUP", .bad = "/run:SETUP"},
      {.arguments = L"/run:QM /RUN:MYF", .bad = "/RUN:MYF"},
      {.arguments = L"/run:QM /store:1 /STORE:1", .bad = "/STORE:1"},
      {.arguments = L"/run:QM /store:12\\\"3", .bad = "/store:12\"3"},
      {.arguments = L"/run:QM \"/zip:C:\\a\\\"b.zip\"", .bad = "/zip:C:\\a\"b.zip"},
      {.arguments = L"/run:QM /store:", .bad = "/store:"},
      {.arguments = L"/run:QM /ip:\"\"", .bad = "/ip:"},
      {.arguments = L"/run:QM /zip:\"   \"", .bad = "/zip:"},
      {.arguments = L"/run:QM /report", .bad = "/report"},
      {.arguments = L"/run:QM /zip:C:\\Ĉ\\php.zip", .bad = "/zip:"},
      {.arguments = L"/store:1", .bad = "/store:1"},
      {.arguments = L"/zip:x /ip:127.0.0.1", .bad = "/zip:x"},
      {.arguments = L"/store:1 /bogus", .bad = "/bogus"},
      {.arguments = L"/run:QM extra", .bad = "extra"},
      {.arguments = L"/run:QM \"\"", .bad = "\"\""},
      {.arguments = L"-run:QM", .bad = "-run:QM"},
      // The back office's address is an address and nothing more: no port,
      // path or host name is sent the check or written to the parameter file.
      {.arguments = L"/run:QM /ip:127.0.0.71:20999/other?", .bad = "/ip:127.0.0.71:20999/other?"},
      {.arguments = L"/run:QM /ip:127.0.0.2/x", .bad = "/ip:127.0.0.2/x"},
      {.arguments = L"/run:QM /ip:127.0.0.1:8080", .bad = "/ip:127.0.0.1:8080"},
      {.arguments = L"/run:QM /ip:localhost", .bad = "/ip:localhost"},
      {.arguments = L"/run:QM /ip:127.0.0.1.5", .bad = "/ip:127.0.0.1.5"},
      {.arguments = L"/run:QM /ip:127.0.1", .bad = "/ip:127.0.1"},
      {.arguments = L"/run:QM /ip:127.0.0.256", .bad = "/ip:127.0.0.256"},
      {.arguments = L"/run:QM /ip:127.0.0.0255", .bad = "/ip:127.0.0.0255"},
      {.arguments = L"/run:QM /ip:127.0.0.010", .bad = "/ip:127.0.0.010"},
      {.arguments = L"/run:QM /ip:127..0.1", .bad = "/ip:127..0.1"},
      {.arguments = L"/run:QM /ip:127.0.0.", .bad = "/ip:127.0.0."},
      {.arguments = L"/run:QM /ip:-1.0.0.1", .bad = "/ip:-1.0.0.1"},
      {.arguments = L"/run:QM /ip:0x7f.0.0.1", .bad = "/ip:0x7f.0.0.1"},
      // A checksum that is not 64 hexadecimal digits could never match.
      {.arguments = L"/run:QM /sha256:ba7816bf", .bad = "/sha256:ba7816bf"},
      {.arguments = L"/run:QM /sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015adff",
       .bad = "/sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015adff"},
      {.arguments = L"/run:QM /sha256:zz7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       .bad = "/sha256:zz"},
      {.arguments = L"/run:QM /sha256:", .bad = "/sha256:"},
      {.arguments = L"/sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", .bad = "/sha256:"},
      {.arguments = L"/", .bad = "/"},
      // /check is a switch, given once, and only with /run.
      {.arguments = L"/check", .bad = "/check"},
      {.arguments = L"/run:QM /check:yes", .bad = "/check:yes"},
      {.arguments = L"/run:QM /check /check", .bad = "/check"},
      // A backup's number is 1 or more, and only RESTORE takes one.
      {.arguments = L"/run:RESTORE /backup:0", .bad = "/backup:0"},
      {.arguments = L"/run:RESTORE /backup:-1", .bad = "/backup:-1"},
      {.arguments = L"/run:RESTORE /backup:", .bad = "/backup:"},
      {.arguments = L"/run:RESTORE /backup", .bad = "/backup"},
      {.arguments = L"/run:RESTORE /backup:3x", .bad = "/backup:3x"},
      {.arguments = L"/run:RESTORE /backup:1234567890", .bad = "/backup:1234567890"},
      {.arguments = L"/run:RESTORE /backup:1 /backup:2", .bad = "/backup:2"},
      {.arguments = L"/run:QM /backup:2", .bad = "/backup:2"},
      {.arguments = L"/backup:2", .bad = "/backup:2"},
      {.arguments = L"/run:QM /php:keep", .bad = "/php:keep"},
      {.arguments = L"/run:QM /php", .bad = "/php"},
      {.arguments = L"/run:QM /php:replace /php:replace", .bad = "/php:replace"},
      {.arguments = L"/php:replace", .bad = "/php:replace"},
  };
  for (const Case& c : cases) {
    const std::wstring line = Line(c.arguments);
    const sRUNOPTIONS options = ParseRunOptions(line.c_str());
    const std::string where = "case " + std::to_string(&c - cases) + ": " + options.error;
    EXPECT_EQ(options.help, c.help) << where;
    if (c.bad) {
      EXPECT_NE(options.error.find(c.bad), AnsiString::npos) << where;
      EXPECT_EQ(options.error.find_first_of("\r\n"), AnsiString::npos) << where;
      EXPECT_FALSE(options.Unattended()) << where;
      EXPECT_FALSE(options.Window()) << where;
      continue;
    }
    EXPECT_EQ(options.error, "") << where;
    if (c.help) {
      EXPECT_FALSE(options.Unattended()) << where;
      EXPECT_FALSE(options.Window()) << where;
      continue;
    }
    EXPECT_STREQ(options.workflow ? options.workflow->word : nullptr, c.workflow) << where;
    EXPECT_EQ(options.store, c.store) << where;
    EXPECT_EQ(options.ip, c.ip) << where;
    EXPECT_EQ(options.zip, c.zip) << where;
    EXPECT_EQ(options.report, c.report) << where;
    EXPECT_EQ(options.sha256, c.sha256) << where;
    EXPECT_EQ(options.check, c.check) << where;
    EXPECT_EQ(options.backup, c.backup) << where;
    EXPECT_EQ(options.phpReplace, c.phpReplace) << where;
    EXPECT_EQ(options.Unattended(), c.workflow != nullptr) << where;
    EXPECT_EQ(options.Window(), c.workflow == nullptr) << where;
  }
  // Nothing at all, as a program started without a command line has.
  EXPECT_TRUE(ParseRunOptions(nullptr).Window());
}

TEST(RunOptions, EveryWorkflowsNameIsWhatRunTakesAndWhatTheUsageShows) {
  const AnsiString usage = RunUsage();
  for (const char* name : {"QM", "FRA-PREPARE", "FRA-SETUP", "MYF", "RESTORE"}) {
    const std::wstring line = Line((L"/run:" + AnsiToWide(name)).c_str());
    const sWORKFLOW* workflow = ParseRunOptions(line.c_str()).workflow;
    ASSERT_NE(workflow, nullptr) << name;
    EXPECT_STREQ(workflow->word, name);
    EXPECT_NE(usage.find("/run:" + AnsiString(name)), AnsiString::npos) << name;
  }
  // The window's buttons by their own (Greek) names, and the exit codes.
  for (const char* text : {"QM μητρική", "FRA ετοιμασία", "FRA Setup", "MyF", "/store:", "/ip:", "/zip:", "/sha256:",
                           "/check", "/php:replace", "/backup:", "/report:", "/?", "0 every step", "2 bad command line"})
    EXPECT_NE(usage.find(text), AnsiString::npos) << text;
  // Lines end in CRLF, as a console or a log file on Windows expects.
  for (size_t at = usage.find('\n'); at != AnsiString::npos; at = usage.find('\n', at + 1))
    EXPECT_TRUE(at > 0 && usage[at - 1] == '\r') << at;
}

// An unattended run without an administrator's rights ends before the
// environment is made (exit 2): the line says why and what to do.
TEST(RunOptions, AnUnattendedRunWithoutAnAdministratorsRightsIsRefusedInOneLine) {
  for (const bool admin : {true, false}) {
    cSYSCALLSOVERRIDE windows;
    windows.calls.isAdmin = [admin] { return admin; };
    const AnsiString line = UnattendedAdminProblem();
    if (admin) {
      EXPECT_EQ(line, "");
    } else {
      EXPECT_EQ(line,
                "Rondex install must run as administrator: /run changes this computer; start it from an elevated "
                "prompt or as SYSTEM. Nothing was done.");
    }
  }
}
