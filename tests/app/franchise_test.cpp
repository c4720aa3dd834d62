// The franchise checks against a loopback echo service and the Dolvane
// library double, loaded from a folder of the test's own.
#include <gtest/gtest.h>

#include "app/form2.h"
#include "tests/common/env_fixture.h"
#include "tests/doubles/loopback_http.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

struct Franchise {
  EnvMachine m;
  std::unique_ptr<cENVIRON> env = m.make();
  TForm2 form;
  Franchise() {
    MessageBoxRecorder quiet;
    form.Create();
  }
  template <typename Step>
  std::vector<AnsiString> run(Step step) {
    MessageBoxRecorder boxes;
    step();
    std::vector<AnsiString> texts;
    for (const auto& b : boxes.shown) {
      texts.push_back(b.text);
      EXPECT_EQ(b.flags, 0x40030u);
    }
    return texts;
  }
};

const char* kLink = "\r\nΕλέγξτε την επικοινωνία με Nerivox!";

// An accepted echo answer of exactly 64 KB.
const std::string kLongVersion = "NerivoxPro v.3.0.0.0" + std::string(64 * 1024 - 20, '.');

// Points the library search at a folder holding the chosen double as dolvaneapi.dll.
struct DolvaneIn {
  TempDir dir;
  explicit DolvaneIn(const char* dll) {
    if (dll) CopyFileW(AnsiToWide(ExeDir() + "\\" + dll).c_str(), AnsiToWide(dir / "dolvaneapi.dll").c_str(), FALSE);
    SetDllDirectoryW(AnsiToWide(dir.path()).c_str());
  }
  ~DolvaneIn() { SetDllDirectoryW(nullptr); }
};

}  // namespace

TEST(CheckNerivox, TheEchoAnswerDecides) {
  Franchise f;
  cLOOPBACKHTTP server;
  f.form.NerivoxPort = server.port();
  f.form.EditIP.SetText(" 127.0.0.1 ");
  f.form.Fields = f.form.FieldsOfWindow();
  const std::pair<std::string, AnsiString> answers[] = {
      {"NerivoxPro v.2.0.4.5", "Nerivox OK:v.2.0.4.5"},
      {"NerivoxPro v.2.0.5", "Nerivox OK:v.2.0.5"},
      {"NerivoxPro v.10.0", "Nerivox OK:v.10.0"},
      {"NerivoxPro v.2.0.4.4", "Nerivox other version: v.2.0.4.4"},
      {"NerivoxPro  v.3.0.0.0", "Nerivox other version: "},
      {"nerivoxpro v.3.0.0.0", "Nerivox other version: v.3.0.0.0"},
      {"NerivoxPro 3.0.0.0", "Nerivox other version: 3.0.0.0"},
      {"NerivoxPro", "Nerivox other version: "},
      // Only the first 32 characters after "v." are compared.
      {"NerivoxPro v.3.0.0.0" + std::string(30, '.') + "x", "Nerivox OK:v.3.0.0.0" + std::string(30, '.') + "x"},
      // The deciding 5 lies past those 32 characters.
      {"NerivoxPro v.2.0.4." + std::string(26, '0') + "5",
       "Nerivox other version: v.2.0.4." + std::string(26, '0') + "5"},
      // An answer of 64 KB is read whole (the box cuts so long a text after 1000 characters);
      // one byte more is no version answer, and its beginning is shown.
      {kLongVersion, ("Nerivox OK:" + kLongVersion.substr(11)).substr(0, 1000) + "\r\n...\r\n...\r\n..."},
      {kLongVersion + "x", "Nerivox other version: " + kLongVersion.substr(0, 64)},
  };
  for (const auto& [answer, shown] : answers) {
    server.setBody(answer);
    EXPECT_EQ(f.run([&] { f.form.CheckNerivox(); }), std::vector<AnsiString>{shown}) << answer.substr(0, 100);
  }
  EXPECT_NE(server.lastRequest().find("GET /echo HTTP/1.1"), std::string::npos);

  server.setStatus(404);
  EXPECT_EQ(f.run([&] { f.form.CheckNerivox(); }),
            std::vector<AnsiString>{AnsiString("OpenGetUrl() got status 404") + kLink});
  int closed;
  {
    cLOOPBACKHTTP gone;
    closed = gone.port();
  }
  f.form.NerivoxPort = closed;
  EXPECT_EQ(f.run([&] { f.form.CheckNerivox(); }),
            std::vector<AnsiString>{AnsiString("OpenGetUrl() error 12029") + kLink});
  f.form.EditIP.SetText("  ");
  f.form.Fields = f.form.FieldsOfWindow();
  EXPECT_EQ(f.run([&] { f.form.CheckNerivox(); }), std::vector<AnsiString>{"Δεν δηλώσατε backoffice IP!"});
}

TEST(CheckNerivox, ABackOfficeThatTakesTheConnectionAndNeverAnswersTimesOut) {
  Franchise f;
  cLOOPBACKHTTP server;
  server.setSilent(true);
  f.form.NerivoxPort = server.port();
  f.form.NerivoxReceiveTimeoutMs = 2000;
  f.form.EditIP.SetText("127.0.0.1");
  f.form.Fields = f.form.FieldsOfWindow();
  // ERROR_INTERNET_TIMEOUT, also where the socket's own time-out ended the wait (Wine says 12030).
  EXPECT_EQ(f.run([&] { f.form.CheckNerivox(); }),
            std::vector<AnsiString>{AnsiString("OpenGetUrl() error 12002") + kLink});
  EXPECT_EQ(server.requests(), 1);
}

// At the check's own figures: WinINet's receive time-out of 30 s holds for
// each wait, and a byte a second never lets one run out.
TEST(CheckNerivox, AnAnswerTricklingPastThirtySecondsFailsTheCheck) {
  Franchise f;
  cLOOPBACKHTTP server;
  // Accepted when whole, and 40 s long at a byte a second.
  server.setBody("NerivoxPro v.3.0.0.0" + std::string(20, '.'));
  server.setTrickleMs(1000);
  f.form.NerivoxPort = server.port();
  f.form.EditIP.SetText("127.0.0.1");
  f.form.Fields = f.form.FieldsOfWindow();
  const DWORD started = GetTickCount();
  EXPECT_EQ(f.run([&] { f.form.CheckNerivox(); }), std::vector<AnsiString>{"ReadData() error 12002"});
  EXPECT_LT(GetTickCount() - started, 31000u);
}

TEST(CheckNerivox, AnAnswerWithoutEndIsCutAfter64KB) {
  Franchise f;
  cLOOPBACKHTTP server;
  server.setBody("NerivoxPro v.2.0.4.5 ");
  server.setEndless(true);
  f.form.NerivoxPort = server.port();
  f.form.EditIP.SetText("127.0.0.1");
  f.form.Fields = f.form.FieldsOfWindow();
  EXPECT_EQ(f.run([&] { f.form.CheckNerivox(); }),
            std::vector<AnsiString>{
                "Nerivox other version: NerivoxPro v.2.0.4.5 NerivoxPro v.2.0.4.5 NerivoxPro v.2.0.4.5 N"});
  server.stop();
  EXPECT_EQ(server.streamsCut(), 1);  // the check let go of the stream, not the server
}

TEST(CheckDolvane, TheLibraryItsFunctionAndTheVersion) {
  Franchise f;
  {
    DolvaneIn none(nullptr);
    EXPECT_EQ(f.run([&] { f.form.CheckDolvane(); }), std::vector<AnsiString>{"LoadLibrary() failed, error 126"});
  }
  {
    DolvaneIn noExport("dolvane_noexport.dll");
    EXPECT_EQ(f.run([&] { f.form.CheckDolvane(); }),
              std::vector<AnsiString>{"Δεν μπόρεσα να βρω την συνάρτηση _maicomm3(4)"});
    f.env->Language = 0;
    EXPECT_EQ(f.run([&] { f.form.CheckDolvane(); }), std::vector<AnsiString>{"Could not find function _maicomm3(4)"});
    f.env->Language = 1;
  }
  DolvaneIn dolvane("dolvane_double.dll");
  const struct {
    const char* version;
    const char* length;  // nullptr: as long as the text
    const char* result;
    AnsiString shown;
  } cases[] = {
      {"5.0.4.2", nullptr, nullptr, "Dolvane version o.k."},
      {"5.0.4.10", nullptr, nullptr, "Dolvane version o.k."},
      {"5.0.4", nullptr, nullptr, "Dolvane OLD version error: 5.0.4"},
      {"5.0.4.2", nullptr, "7", "Dolvane communication error 7"},
      {"5.0.4.2", nullptr, "-3", "Dolvane communication error -3"},
      {"5.0.4.2", "-5", nullptr, "Dolvane OLD version error: "},
      {"6.0.0.0.0000000000000000000000000000000000", "1000", nullptr,
       "Dolvane version o.k."},  // 32 bytes at most are read
      // A length past the 32-byte buffer shows the buffer and nothing beyond it.
      {"5.0.4.1xxxxxxxxxxxxxxxxxxxxxxxxx", "1000", nullptr,
       "Dolvane OLD version error: 5.0.4.1xxxxxxxxxxxxxxxxxxxxxxxxx"},
  };
  for (const auto& c : cases) {
    EnvVar v("RONDEX_DOLVANE_VERSION", c.version), l("RONDEX_DOLVANE_LENGTH", c.length),
        r("RONDEX_DOLVANE_RESULT", c.result);
    EXPECT_EQ(f.run([&] { f.form.CheckDolvane(); }), std::vector<AnsiString>{c.shown}) << c.version;
  }
}
