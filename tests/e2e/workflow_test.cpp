// "QM μητρική" end to end: the real rondex-install.exe in this Wine prefix,
// seeded as a chain store's computer, driven through its window.
#include <gtest/gtest.h>

#include <cstring>

#include "app/control_ids.h"
#include "environment/settings/env_constants.h"
#include "paramstore/param_store.h"
#include "support/files/file_utils.h"
#include "tests/common/store_seed.h"
#include "tests/common/test_support.h"
#include "tests/doubles/loopback_http.h"
#include "tests/doubles/window_driver.h"
#include "tests/e2e/seeded_store.h"
#include "text/text_convert.h"

using namespace rxtest;

TEST(QmWorkflow, AChainStoreIsPreparedThroughTheWindow) {
  SeededStore store;
  Installer app;
  ASSERT_TRUE(app.driver);
  cWINDOWDRIVER& w = *app.driver;
  ASSERT_NE(w.WaitForMainWindow(60000), nullptr);

  // The suite keeps its values in the 32-bit registry view only; both builds find them there.
  if (WindowsIs64Bit()) {
    EXPECT_FALSE(MachineValueExists(KEY_WOW64_64KEY, "SOFTWARE\\Corvanel\\Pelandor", "GeoLocation"));
  }
  EXPECT_EQ(w.Text(IDC_EDITKAT), "0123");
  EXPECT_EQ(w.Text(IDC_EDITIP), "127.0.0.3");
  EXPECT_EQ(w.Text(IDC_EDITAFM), "094000000");
  EXPECT_EQ(w.Text(IDC_MEMO1), "ABC12345678\r\nDAD00000123");
  EXPECT_EQ(w.Text(IDC_EDIT1), "E:\\bodata\\paketo\\php8x64.zip");
  CreateDirectoryW(AnsiToWide(ExeDir() + "\\..\\screenshots").c_str(), nullptr);
  EXPECT_TRUE(w.Screenshot(ExeDir() + "\\..\\screenshots\\form2-prefilled.png"));

  w.Click(IDC_BUTTONMA);
  // No archive at the default path and no PHP here: both PHP steps say so, and the setup goes on.
  std::vector<AnsiString> boxes = app.AnswerBoxes(4);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], "TForm2::InstallPhp8: Could not open E:\\bodata\\paketo\\php8x64.zip");
  EXPECT_EQ(boxes[1].rfind("Could not start command 'c:\\php8\\php.exe -v', error ", 0), 0u) << boxes[1];
  EXPECT_EQ(boxes[2], "Preparation finished!");
  EXPECT_EQ(boxes[3], "Updates finished. Need restart Marvolen!");

  EXPECT_EQ(ReadFileBytes(store.install + "\\marvolen1.xml"), kParameterFile);
  EXPECT_TRUE(PathExists(store.install + "\\marvolen2.xml"));
  EXPECT_FALSE(PathExists(store.install + "\\marvolen3.xml"));
  cPARAMBASE2 saved(store.install + "\\marvolen.xml", "Marvolen");
  ASSERT_TRUE(saved.Root);
  EXPECT_EQ(ParamReadText(saved.Root.child("Model").child("TEST"), "S11"), "DAD00000123");
  EXPECT_EQ(ParamReadText(saved.Root, "EsPostUrl"), AnsiString("proxyweb://") + kChainWebProxyHosts);
  EXPECT_EQ(ParamReadText(saved.Root, "MydataIpPort"), kChainWebProxyHosts);
  pugi::xml_node map = saved.Root.child("PrinterMap");
  for (const char* entry : {"p1", "p2"}) {
    pugi::xml_node e = map.child(entry);
    EXPECT_EQ(ParamReadText(e, "Eafdss"), "TEST") << entry;
    EXPECT_TRUE(e.child("Eafdss2")) << entry;
    EXPECT_EQ(ParamReadText(e, "Eafdss2"), "") << entry;
    EXPECT_EQ(ParamReadText(e, "EafdssFhm"), "NET1") << entry;
    EXPECT_EQ(ParamReadText(e, "QrCodeDraw"), "2") << entry;
    EXPECT_EQ(ParamReadText(e, "MyDataPost"), "1") << entry;
    EXPECT_EQ(ParamReadText(e, "MyDataAgentId"), "0") << entry;
  }
  pugi::xml_node laser = map.child("p3");
  EXPECT_EQ(ParamReadText(laser, "Eafdss"), "OLD1");
  EXPECT_EQ(ParamReadText(laser, "QrCodeDraw"), "1");
  EXPECT_FALSE(laser.child("MyDataPost"));

  std::string log = SeededStore::Logbooks().substr(store.logBefore.size());
  EXPECT_NE(log.find(" ? Rondex install 1.0.0.1 started by "), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

TEST(QmWorkflow, AFranchiseWithAThreePartAddressStopsAndKeepsTheFile) {
  SeededStore store;
  Installer app;
  ASSERT_TRUE(app.driver);
  cWINDOWDRIVER& w = *app.driver;
  ASSERT_NE(w.WaitForMainWindow(60000), nullptr);
  w.SetText(IDC_EDITIP, "127.0.0");
  w.Click(IDC_BUTTONFRAPRE);
  // PHP, then Nerivox at 127.0.0 (that is 127.0.0.0) and Dolvane, both absent here, then the setup.
  std::vector<AnsiString> boxes = app.AnswerBoxes(5);
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[2].rfind("OpenGetUrl() error ", 0), 0u) << boxes[2];
  EXPECT_EQ(boxes[3], "LoadLibrary() failed, error 126");
  EXPECT_EQ(boxes[4], "Δεν συμπληρώσσατε (σωστά) την Backoffice IP!");
  AnsiString more;
  EXPECT_FALSE(w.WaitForMessageBox(more, 1500)) << more;
  EXPECT_EQ(store.file(), kParameterFile);
  EXPECT_EQ(ListFiles(store.install), std::vector<AnsiString>{"marvolen.xml"});
}

namespace {
// The window's thread must never be busy this long: Windows calls a window
// that takes longer "Not Responding", and a technician then kills the tool.
constexpr DWORD kNotResponding = 5000;

// The five run controls of the window, enabled or not.
std::vector<bool> RunButtonsEnabled(const cWINDOWDRIVER& w) {
  std::vector<bool> enabled;
  for (int id : {IDC_BUTTONMA, IDC_BUTTONFRAPRE, IDC_BUTTONFRESETUP, IDC_BUTTON1, IDC_BUTTON2})
    enabled.push_back(IsWindowEnabled(w.Control(id)) != FALSE);
  return enabled;
}

// Waits, bounded, until the status bar shows the text.
bool StatusShows(const cWINDOWDRIVER& w, const AnsiString& text) {
  for (int i = 0; i < 100; ++i) {
    if (w.Text(IDC_STATUSBAR1) == text) return true;
    Sleep(50);
  }
  return false;
}
}  // namespace

TEST(ResponsiveWindow, ABackOfficeThatNeverAnswersNeitherFreezesTheWindowNorEndsTheWorkflow) {
  SeededStore store;
  cLOOPBACKHTTP backOffice(20104);
  ASSERT_NE(backOffice.port(), 0) << "port 20104 is taken";
  backOffice.setSilent(true);
  Installer app;
  ASSERT_TRUE(app.driver);
  cWINDOWDRIVER& w = *app.driver;
  HWND main = w.WaitForMainWindow(60000);
  ASSERT_NE(main, nullptr);
  w.SetText(IDC_EDITIP, "127.0.0.1");
  const std::vector<bool> allEnabled(5, true), noneEnabled(5, false);
  EXPECT_EQ(RunButtonsEnabled(w), allEnabled);

  cRESPONSIVENESSPROBE probe(main, kNotResponding);
  w.Click(IDC_BUTTONFRAPRE);
  std::vector<AnsiString> boxes = app.AnswerBoxes(2);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "TForm2::InstallPhp8: Could not open E:\\bodata\\paketo\\php8x64.zip");
  // The check waits for its answer; the window shows what it waits for and takes no second workflow.
  EXPECT_TRUE(StatusShows(w, "Checking Nerivox at 127.0.0.1 ...")) << w.Text(IDC_STATUSBAR1);
  EXPECT_EQ(RunButtonsEnabled(w), noneEnabled);
  CreateDirectoryW(AnsiToWide(ExeDir() + "\\..\\screenshots").c_str(), nullptr);
  EXPECT_TRUE(w.Screenshot(ExeDir() + "\\..\\screenshots\\form2-waiting-for-nerivox.png"));
  w.Click(IDC_BUTTONMA);
  // The receive time-out ends the wait, then the workflow goes on in its order.
  std::vector<AnsiString> rest = app.AnswerBoxes(3, 60000);
  probe.Stop();
  ASSERT_EQ(rest.size(), 3u);
  const AnsiString link = "\r\nΕλέγξτε την επικοινωνία με Nerivox!";
  EXPECT_TRUE(rest[0] == "OpenGetUrl() error 12002" + link || rest[0] == "OpenGetUrl() error 12030" + link) << rest[0];
  EXPECT_EQ(rest[1], "LoadLibrary() failed, error 126");
  EXPECT_EQ(rest[2], "Preparation finished!");
  AnsiString more;
  EXPECT_FALSE(w.WaitForMessageBox(more, 1500)) << more;

  EXPECT_EQ(probe.Unanswered(), 0) << "longest answer " << probe.LongestMs() << " ms";
  EXPECT_GT(probe.Samples(), 100);
  EXPECT_TRUE(StatusShows(w, "")) << w.Text(IDC_STATUSBAR1);
  EXPECT_EQ(RunButtonsEnabled(w), allEnabled);
  std::string log = SeededStore::Logbooks().substr(store.logBefore.size());
  const std::string summary = AnsiToUtf8("Workflow FRA ετοιμασία: InstallPhp8 failed ");
  const size_t at = log.find(summary);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  std::string outcomes;
  for (const char* step : {"CheckPhp8 ", "CheckNerivox ", "CheckDolvane ", "PrepareTaxSetup "}) {
    const size_t s = line.find(step);
    outcomes += s == std::string::npos ? std::string("?") : line.substr(s, line.find(' ', s + strlen(step)) - s);
    outcomes += ";";
  }
  EXPECT_EQ(outcomes, "CheckPhp8 failed;CheckNerivox failed;CheckDolvane failed;PrepareTaxSetup ok;") << line;
}

TEST(ResponsiveWindow, ClosingDuringAStepLetsItFinishAndSkipsTheRest) {
  SeededStore store;
  Installer app;
  ASSERT_TRUE(app.driver);
  cWINDOWDRIVER& w = *app.driver;
  HWND main = w.WaitForMainWindow(60000);
  ASSERT_NE(main, nullptr);
  w.Click(IDC_BUTTONMA);
  ASSERT_EQ(app.AnswerBoxes(2).size(), 2u);
  AnsiString prepared;
  ASSERT_TRUE(w.WaitForMessageBox(prepared, 30000));
  ASSERT_EQ(prepared, "Preparation finished!");
  // The preparation still shows its box: its step runs. Closing now waits for it.
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(StatusShows(w, "Closing after the running step ...")) << w.Text(IDC_STATUSBAR1);
  EXPECT_NE(WaitForSingleObject(app.pi.hProcess, 500), WAIT_OBJECT_0);
  w.Answer(IDOK);
  EXPECT_EQ(WaitForSingleObject(app.pi.hProcess, 30000), WAIT_OBJECT_0);
  AnsiString more;
  EXPECT_FALSE(w.WaitForMessageBox(more, 0)) << more;

  // The preparation's save is whole; the printer map's update never began.
  EXPECT_EQ(ReadFileBytes(store.install + "\\marvolen1.xml"), kParameterFile);
  EXPECT_FALSE(PathExists(store.install + "\\marvolen2.xml"));
  cPARAMBASE2 saved(store.install + "\\marvolen.xml", "Marvolen");
  ASSERT_TRUE(saved.Root);
  EXPECT_EQ(ParamReadText(saved.Root.child("Model").child("TEST"), "S11"), "DAD00000123");
  EXPECT_EQ(ParamReadText(saved.Root.child("PrinterMap").child("p1"), "Eafdss"), "OLD1");
  std::string log = SeededStore::Logbooks().substr(store.logBefore.size());
  EXPECT_NE(log.find(AnsiToUtf8("Workflow QM μητρική: InstallPhp8 failed ")), std::string::npos) << log;
  EXPECT_NE(log.find(", UpdateTaxSetup skipped"), std::string::npos) << log;
}
