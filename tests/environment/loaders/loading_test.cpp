/*
 * Drives whole-file loading through the Installed fixture, which places a given parameter text in
 * an install folder and runs loadEnvironment, then exposes the environment and the log. Each case
 * builds its own Installed, so nothing carries between cases unless a test reloads on purpose. The
 * tests cover how each kind of setting is parsed and limited, defaults and derived values, and the
 * folders and environment variables the load creates. They also cover registry values, missing and
 * broken files, reloading, and unique names across the two settings tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "environment/settings/settings_table.h"
#include "tests/common/env_fixture.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// A machine whose install folder holds the given parameter file (none when content is null).
struct Installed : InstalledStore {
  using InstalledStore::InstalledStore;
  void load() { env->loadEnvironment(); }
};

// Wraps a body in the declaration and the root element the loader accepts; Root("") gives a valid
// file with no settings, which is how the defaults are tested.
std::string Root(const std::string& body) { return "<?xml version=\"1.0\"?><Marvolen>" + body + "</Marvolen>"; }

// Turns a clock time into the day fraction the time settings hold: Hm(7, 30) = 450 / 1440 =
// 0.3125.
double Hm(int h, int m) { return (h * 60 + m) / 1440.0; }

}  // namespace

// Each case loads one body and reads one field. Out-of-range numbers are expected clamped (12000
// to 9990, 70000 to 65000, 50 to 200), and text that is no number gives the setting's default
// (RedrawInterval 200) or 0. Surrounding blanks are accepted, element names match
// case-sensitively, and an element holding an element is no value. A flag reads 2 as 1 but "true"
// as 0.
TEST(Settings, ValuesAreReadByTheirKindLimitsAndNotANumberValue) {
  const struct {
    const char* body;
    std::function<double(const cENVIRON&)> field;
    // AutoReport24H with a point or comma is a day fraction, while digits alone are HHMM: 1 gives
    // one minute, 1/1440, and 2575 gives Hm(1, 15), 75/1440. SocketServer 0 and AutoZtimeFrame 7
    // fall back to 20102 and 1. AlertNoUpdCat is 1 only when absent, and of two WFProcInterval
    // elements the later wins.
    double expected;
  } cases[] = {
      {"<VirtMaxSignInZ>12000</VirtMaxSignInZ>", [](auto& e) { return e.VirtMaxSignInZ; }, 9990},
      {"<VirtMaxSignInZ>-5</VirtMaxSignInZ>", [](auto& e) { return e.VirtMaxSignInZ; }, -5},
      {"<RedrawInterval>abc</RedrawInterval>", [](auto& e) { return e.RedrawInterval; }, 200},
      {"<SignAllFiles>abc</SignAllFiles>", [](auto& e) { return e.SignAllFiles; }, 0},
      {"<EsAlertLevel> 4 </EsAlertLevel>", [](auto& e) { return e.EsAlertLevel; }, 4},
      {"<IsDeveloper> 1 </IsDeveloper>", [](auto& e) { return e.IsDeveloper; }, 1},
      {"<IsDeveloper>true</IsDeveloper>", [](auto& e) { return e.IsDeveloper; }, 0},
      {"<IsDeveloper>2</IsDeveloper>", [](auto& e) { return e.IsDeveloper; }, 1},
      {"<isdeveloper>1</isdeveloper>", [](auto& e) { return e.IsDeveloper; }, 0},
      {"<IsDeveloper><b>1</b></IsDeveloper>", [](auto& e) { return e.IsDeveloper; }, 0},
      {"<EsIgnoreUnknownCA>0</EsIgnoreUnknownCA>", [](auto& e) { return e.EsIgnoreUnknownCA; }, 0},
      {"<AutoReport24H>0730</AutoReport24H>", [](auto& e) { return e.AutoReport24H; }, Hm(7, 30)},
      {"<AutoReport24H>0.25</AutoReport24H>", [](auto& e) { return e.AutoReport24H; }, Hm(6, 0)},
      {"<AutoReport24H>0,5</AutoReport24H>", [](auto& e) { return e.AutoReport24H; }, Hm(12, 0)},
      {"<AutoReport24H>1</AutoReport24H>", [](auto& e) { return e.AutoReport24H; }, Hm(0, 1)},
      {"<AutoReport24H>2575</AutoReport24H>", [](auto& e) { return e.AutoReport24H; }, Hm(1, 15)},
      {"<AutoReport24H>noon</AutoReport24H>", [](auto& e) { return e.AutoReport24H; }, 0},
      {"<AutoZon24Hour>2330</AutoZon24Hour>", [](auto& e) { return e.AutoZon24Hour; }, Hm(23, 30)},
      {"<ClientDelay>50</ClientDelay>", [](auto& e) { return e.ClientDelay; }, 200},
      {"<ClientDelay>9000</ClientDelay>", [](auto& e) { return e.ClientDelay; }, 5000},
      {"<ClientDelay>abc</ClientDelay>", [](auto& e) { return e.ClientDelay; }, 200},
      {"<PortMonDelay>abc</PortMonDelay>", [](auto& e) { return e.PortMonDelay; }, 100},
      {"<SocketPort>70000</SocketPort>", [](auto& e) { return e.SocketPort; }, 65000},
      {"<SocketPort>-1</SocketPort>", [](auto& e) { return e.SocketPort; }, 0},
      {"<SocketServer>0</SocketServer>", [](auto& e) { return e.SocketServer; }, 20102},
      {"<SocketCTRL>abc</SocketCTRL>", [](auto& e) { return e.SocketCTRL; }, 20101},
      {"<AutoZtimeFrame>7</AutoZtimeFrame>", [](auto& e) { return e.AutoZtimeFrame; }, 1},
      {"<AutoZtimeFrame>6</AutoZtimeFrame>", [](auto& e) { return e.AutoZtimeFrame; }, 6},
      {"<AutoZtimeFrame>x</AutoZtimeFrame>", [](auto& e) { return e.AutoZtimeFrame; }, 1},
      {"<MydataTimeout>5</MydataTimeout>", [](auto& e) { return e.MydataTimeout; }, 10},
      {"<TcpRequestKey>x</TcpRequestKey>", [](auto& e) { return e.TcpRequestKey; }, -1},
      {"<SelectWaitFull>70000</SelectWaitFull>", [](auto& e) { return e.SelectWaitFull; }, 32767},
      {"<AlertNoUpdCat>0</AlertNoUpdCat>", [](auto& e) { return e.AlertNoUpdCat; }, 0},
      {"<AlertNoUpdCat>x</AlertNoUpdCat>", [](auto& e) { return e.AlertNoUpdCat; }, 0},
      {"", [](auto& e) { return e.AlertNoUpdCat; }, 1},
      {"<WFProcInterval>1</WFProcInterval><WFProcInterval>3</WFProcInterval>", [](auto& e) { return e.WFProcInterval; },
       3},
      {"<ESendEnableSSend>1</ESendEnableSSend>", [](auto& e) { return e.SSendActive; }, 1},
  };
  // Loaded must hold in every case: a bad value is handled per setting and never fails the load.
  for (const auto& c : cases) {
    Installed i(Root(c.body).c_str());
    i.load();
    ASSERT_TRUE(i.env->Loaded) << c.body;
    EXPECT_NEAR(c.field(*i.env), c.expected, 1e-9) << c.body;
  }
}

// Texts are trimmed except MydataIpPort, and ClientSaveDir loses its trailing backslash; an empty
// ScreenPdfPrinter takes a built-in name. VAT lists split on semicolons with comma decimals and
// pad the four slots with 0. The PrinterMap item is named like a setting and must not set it.
TEST(Settings, TextsAndTheSettingsThatFillOtherStructures) {
  Installed i(Root("<EmailTo>  shop@example.invalid </EmailTo>"
                   "<MAPIProfile> Outlook </MAPIProfile>"
                   "<ClientSaveDir>d:\\data\\</ClientSaveDir>"
                   "<MydataIpPort> 127.0.0.2:1 </MydataIpPort>"
                   "<AlertPrinter1>\xCE\x95\xCE\xBA\xCF\x84</AlertPrinter1>"  // "Εκτ" in UTF-8
                   "<ScreenPdfPrinter></ScreenPdfPrinter>"
                   "<EsVatNormal>6,5;13;24;0</EsVatNormal>"
                   "<EsVatReduced>4;9</EsVatReduced>"
                   "<EafdssGrpoup>A,B;;C,,A</EafdssGrpoup>"
                   "<xdebug>3  7</xdebug>"
                   "<PrinterMap><item><key>IsDeveloper</key><val>1</val></item></PrinterMap>")
                  .c_str());
  i.load();
  const cENVIRON& e = *i.env;
  EXPECT_EQ(e.EmailTo, "shop@example.invalid");
  EXPECT_EQ(e.MAPIProfile, "Outlook");
  EXPECT_EQ(e.ClientSaveDir, "d:\\data");
  EXPECT_EQ(e.MydataIpPort, " 127.0.0.2:1 ");
  EXPECT_EQ(e.AlertPrinter1, "\xC5\xEA\xF4");
  EXPECT_EQ(e.ScreenPdfPrinter, "Microsoft Print to PDF");
  EXPECT_EQ(std::vector<double>(e.VatNormal, e.VatNormal + 4), (std::vector<double>{6.5, 13, 24, 0}));
  EXPECT_EQ(std::vector<double>(e.VatReduced, e.VatReduced + 4), (std::vector<double>{4, 9, 0, 0}));
  // Groups are numbered by position among the non-empty semicolon parts: A,B is 0, the empty part
  // takes no number, C,,A is 1, and A keeps its first group.
  EXPECT_EQ(e.EafdssGroups, (std::map<AnsiString, int>{{"A", 0}, {"B", 0}, {"C", 1}}));
  EXPECT_EQ(e.DebugSwitches, (std::set<int>{0, 3, 7}));
  EXPECT_FALSE(e.IsDeveloper);  // sections are never settings
  EXPECT_EQ(e.MyNoMarkWording2, "Χωρίς MARK λόγω απώλειας επικοινωνίας");
}

// An empty EsQRcodeUrl counts as absent and gets its default. Paths are built on the fixture's
// data folder, and the load creates its listed subfolders. Ps2PdfCmd stays empty because no GS_DLL
// registry value exists here. The kept install shows values from the file replacing those
// defaults.
TEST(Settings, DefaultsAndDerivedValuesOfAnEmptyFile) {
  Installed i(Root("<EsQRcodeUrl></EsQRcodeUrl>").c_str());
  i.load();
  const cENVIRON& e = *i.env;
  EXPECT_TRUE(e.Loaded);
  EXPECT_EQ(e.EsQRcodeUrl, "https://www1.aade.gr/tameiakes/myweb/q1.php");
  EXPECT_EQ(e.WmicPath, "wmic.exe");
  EXPECT_EQ(e.Ps2PdfCmd, "");
  EXPECT_EQ(e.Ps2PdfParams,
            "-dBATCH -dNOPAUSE -dNOOUTERSAVE -dUseCIEColor -sProcessColorModel=DeviceCMYK -sDEVICE=pdfwrite");
  EXPECT_EQ(e.MailDataPath, i.m.dataDir() + "\\userdata\\mail");
  EXPECT_EQ(e.MydataIpPort, "127.0.0.1:20104");
  EXPECT_EQ(e.DistArrivalInfo, "PDF@c:\\pdfin");
  EXPECT_EQ(e.SyncTimeUrl.rfind("https://", 0), 0u);
  EXPECT_EQ(e.VirtMaxSignInZ, 9900);
  EXPECT_EQ(e.SelectWaitHalf, 50);
  EXPECT_EQ(e.AdoConnTimeoout, 15);
  EXPECT_FALSE(e.AutoZon24Pass);
  for (const char* folder :
       {"\\userdata", "\\userdata\\mail", "\\userdata\\post", "\\PsTemp\\forpay", "\\PsTemp\\debug"})
    EXPECT_TRUE(PathExists(i.m.dataDir() + folder)) << folder;

  Installed kept(Root("<EsQRcodeUrl>https://127.0.0.1/q</EsQRcodeUrl><WmicPath>c:\\w.exe</WmicPath>").c_str());
  kept.load();
  EXPECT_EQ(kept.env->EsQRcodeUrl, "https://127.0.0.1/q");
  EXPECT_EQ(kept.env->WmicPath, "c:\\w.exe");
}

// An empty element, or one holding only a backslash that trimming empties, keeps the data-folder
// default rather than becoming a relative path. The load runs with the current folder set to an
// empty TempDir, so anything created relative to it is counted below.
TEST(Settings, AnEmptyWorkingFolderKeepsItsDefaultAndMakesNothingElsewhere) {
  for (const char* body :
       {"<ClientSaveDir/><FirstTempDir></FirstTempDir>", "<ClientSaveDir>\\</ClientSaveDir><FirstTempDir/>"}) {
    Installed i(Root(body).c_str());
    TempDir here;
    {
      CurrentFolder inHere(here.path());
      i.load();
    }
    EXPECT_EQ(i.env->ClientSaveDir, i.m.dataDir() + "\\userdata") << body;
    EXPECT_EQ(i.env->FirstTempDir, i.m.dataDir() + "\\PsTemp") << body;
    EXPECT_EQ(i.env->DbConnections[0].name, i.m.dataDir() + "\\userdata\\catalog.db3") << body;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(AnsiToWide(here / "*").c_str(), &f);
    int entries = 0;
    if (h != INVALID_HANDLE_VALUE) {
      do entries += wcscmp(f.cFileName, L".") != 0 && wcscmp(f.cFileName, L"..") != 0;
      while (FindNextFileW(h, &f));
      FindClose(h);
    }
    EXPECT_EQ(entries, 0) << body;  // no mail, forpay, debug or post here
    EXPECT_NE(i.log().find("ClientSaveDir is empty in the parameter file, " + i.m.dataDir() + "\\userdata is kept"),
              std::string::npos)
        << i.log();
  }
}

// AutoZon24Pass=1 is expected off only when the file has neither AutoZon24Hour nor a Clusters
// entry; either one keeps it on, and Clusters never turn a 0 on.
TEST(Settings, AutoZon24PassIsForcedOffOnlyWithoutAnHourAndWithoutClusters) {
  const struct {
    const char* body;
    bool pass;
  } cases[] = {
      {"<AutoZon24Pass>1</AutoZon24Pass>", false},
      {"<AutoZon24Pass>1</AutoZon24Pass><Clusters><Shop1>127.0.0.5</Shop1></Clusters>", true},
      {"<AutoZon24Pass>1</AutoZon24Pass><AutoZon24Hour>0730</AutoZon24Hour>", true},
      {"<AutoZon24Pass>0</AutoZon24Pass><Clusters><Shop1>127.0.0.5</Shop1></Clusters>", false},
  };
  for (const auto& c : cases) {
    Installed i(Root(c.body).c_str());
    i.load();
    EXPECT_EQ(i.env->AutoZon24Pass, c.pass) << c.body;
  }
}

namespace {
// The process's environment variable as the block holds it, name in its own case.
std::string EnvironmentEntry(const std::string& prefixNoCase) {
  std::string found;
  char* block = GetEnvironmentStringsA();
  // The block holds NUL-terminated name=value strings ended by an empty one, so stepping past each
  // NUL visits them all; a later match replaces an earlier one.
  for (const char* p = block; *p; p += std::strlen(p) + 1)
    if (_strnicmp(p, prefixNoCase.c_str(), prefixNoCase.size()) == 0) found = p;
  FreeEnvironmentStringsA(block);
  return found;
}
}  // namespace

// Only under the service program's name is IP77NAME set in the process environment and in the
// device's IpEnvVar; the element net77 is found as NET77. Under both names the post route is read
// and the PRINT alert command is rejected in the log.
TEST(Loading, TheServiceProgramAloneNamesItsNetworkDevicesInTheEnvironment) {
  const std::string body =
      "<Model><net77><IP>127.0.0.77</IP></net77><TEST><S11>DAD00000001</S11></TEST></Model>"
      "<EsPostUrl>proxytax://127.0.0.3</EsPostUrl><AlertComData>PRINT COM1</AlertComData>";
  for (const char* exe : {"rondex-install.exe", "ZodIvarod.exe"}) {
    // Cleared before each pass and again after the loop, so no earlier value satisfies a check or
    // leaks into later tests.
    SetEnvironmentVariableA("IP77NAME", nullptr);
    Installed i(Root(body).c_str(), exe);
    i.load();
    const bool service = std::string(exe) == "ZodIvarod.exe";
    EXPECT_EQ(EnvironmentEntry("IP77NAME="), service ? "IP77NAME=127.0.0.77" : "") << exe;
    EXPECT_EQ(i.env->Models.at("NET77").IpEnvVar, service ? "IP77NAME=127.0.0.77" : "") << exe;
    // The post route and the alert port are read during the same load.
    EXPECT_EQ(i.env->PostRoute.mode, PostProxyTax) << exe;
    EXPECT_EQ(i.env->PostRoute.proxyHosts, std::vector<AnsiString>{"127.0.0.3"}) << exe;
    EXPECT_NE(i.log().find(" Command PRINT for COM1 not supported\r\n"), std::string::npos) << i.log();
  }
  SetEnvironmentVariableA("IP77NAME", nullptr);
}

// Without a file the load still sets Loaded with defaults and writes no file. A file that fails to
// parse, or has another root, leaves Loaded false and applies no defaults (WmicPath stays empty).
// It also logs the DOM error and leaves the file's bytes unchanged.
TEST(Settings, AMissingFileLoadsDefaultsAndABrokenOneLoadsNothing) {
  Installed missing(nullptr);
  missing.load();
  EXPECT_TRUE(missing.env->Loaded);
  EXPECT_FALSE(PathExists(missing.install + "\\marvolen.xml"));  // loading never writes the file

  const std::pair<const char*, const char*> broken[] = {
      {"<Marvolen><IsDeveloper>1</Marvolen>", "Failed to create DOM. Error: Start-end tags mismatch\r\n"},
      {"<Other><IsDeveloper>1</IsDeveloper></Other>", "Failed to create DOM. Error: \r\n"},
  };
  for (const auto& [content, line] : broken) {
    Installed i(content);
    i.load();
    EXPECT_FALSE(i.env->Loaded) << content;
    EXPECT_FALSE(i.env->IsDeveloper) << content;
    EXPECT_EQ(i.env->WmicPath, "") << content;
    EXPECT_NE(i.log().find(line), std::string::npos) << i.log();
    EXPECT_EQ(ReadFileBytes(i.install + "\\marvolen.xml"), content);
  }
}

// Both loads fill the same environment. A value the second file omits keeps the first load's value
// (IsDeveloper), and DebugSwitches gathers 4 then 5. FHMTimeDiffWarn and FHMTimeRecheck reset on
// each pass, here to 5 and 60.
TEST(Settings, ReloadingKeepsEarlierValuesExceptThePerPassResets) {
  Installed i(Root("<FHMTimeDiffWarn>9</FHMTimeDiffWarn><FHMTimeRecheck>1</FHMTimeRecheck>"
                   "<IsDeveloper>1</IsDeveloper><xdebug>4</xdebug>")
                  .c_str());
  i.load();
  EXPECT_EQ(i.env->FHMTimeDiffWarn, 9);
  i.write(Root("<xdebug>5</xdebug>"));
  i.load();
  EXPECT_EQ(i.env->FHMTimeDiffWarn, 5);
  EXPECT_EQ(i.env->FHMTimeRecheck, 60);
  EXPECT_TRUE(i.env->IsDeveloper);
  EXPECT_EQ(i.env->DebugSwitches, (std::set<int>{4, 5}));
}

// Registry values are set before loading. Ps2PdfCmd is expected in the GS_DLL value's folder with
// gswin32c.exe as its file name, GeoLocation is copied, and LPT_timeout 15 overrides the file's
// LPTTIMEOUT2K of 7. In named, the file's Ps2PdfCmd and Ps2PdfParams win over the registry.
TEST(Settings, GhostscriptFromTheRegistryAndRegistryValuesAfterLoading) {
  Installed i(Root("<LPTTIMEOUT2K>7</LPTTIMEOUT2K>").c_str());
  HKEY lm = i.m.registry.localMachine();
  i.m.registry.SetString(lm, "SOFTWARE\\GPL Ghostscript\\9.50", "GS_DLL", "C:\\gs\\gs9.50\\bin\\gsdll32.dll");
  i.m.registry.SetString(lm, "SOFTWARE\\Corvanel\\Pelandor", "GeoLocation", "0123 shop");
  i.m.registry.SetString(lm, "SYSTEM\\CurrentControlSet\\Control\\WOW", "LPT_timeout", "15");
  i.load();
  EXPECT_EQ(i.env->Ps2PdfCmd, "C:\\gs\\gs9.50\\bin\\gswin32c.exe");
  EXPECT_EQ(i.env->GeoLocation, "0123 shop");
  EXPECT_EQ(i.env->LPTTIMEOUT2K, 15);

  Installed named(Root("<Ps2PdfCmd>c:\\p.exe</Ps2PdfCmd><Ps2PdfParams>-q</Ps2PdfParams>").c_str());
  named.m.registry.SetString(named.m.registry.localMachine(), "SOFTWARE\\GPL Ghostscript\\9.50", "GS_DLL",
                             "C:\\gs\\bin\\gsdll32.dll");
  named.load();
  EXPECT_EQ(named.env->Ps2PdfCmd, "c:\\p.exe");
  EXPECT_EQ(named.env->Ps2PdfParams, "-q");
}

// The DistArrivalInfo folder is created only when the program is not interactive; the
// DistArrivalInfo2 folder, with its extra @ part, is created in neither mode.
TEST(Settings, ArrivalFoldersOnlyForProgramsWithoutAWindow) {
  for (bool interactive : {true, false}) {
    TempDir out;
    std::string body = "<DistArrivalInfo>PDF@" + (out / "in") + "</DistArrivalInfo>" + "<DistArrivalInfo2>PDF@" +
                       (out / "a") + "@b</DistArrivalInfo2>";
    Installed i(Root(body).c_str(), "rondex-install.exe", interactive);
    i.load();
    EXPECT_EQ(PathExists(out / "in"), !interactive);
    EXPECT_FALSE(PathExists(out / "a"));
  }
}

// A name repeated within or across the tables fails the insert. Lookup is case-sensitive, and
// AdoConnTimeoout is found under that spelling in the service table.
TEST(Settings, EveryRowNamesItsElementOnceAcrossBothTables) {
  std::set<std::string> names;
  for (auto rows : {GeneralSettingRows(), ServiceSettingRows()})
    for (const auto& row : rows) EXPECT_TRUE(names.insert(row.name).second) << row.name;
  EXPECT_EQ(FindGeneralSetting("isdeveloper"), nullptr);
  EXPECT_NE(FindServiceSetting("AdoConnTimeoout"), nullptr);
}
