/*
 * Tests how cENVIRON is built: the program role taken from the executable name, the defaults on a
 * fresh machine, the install and data folders taken from the registry or fallbacks, the handling
 * of old and refused Windows versions, and the logbook handover. Each test builds a fresh
 * EnvMachine and gets an environment from make(). It then checks the environment's fields, the
 * message boxes caught by MessageBoxRecorder, whether TakeQuitMessage finds a pending quit
 * request, and the text of the data folder's daily logbook.
 */
#include <gtest/gtest.h>

#include "environment/construction/program_role.h"
#include "tests/common/env_fixture.h"

using namespace rxtest;

namespace {
// Gathers the daily files of kind "xlog" under dataDir into one string, so that tests can search
// it for whole logged lines, each ending in \r\n.
std::string TodaysLog(const AnsiString& dataDir) { return ReadDailyFiles(dataDir, "xlog"); }
}  // namespace

TEST(Role, FromTheExecutableNameWithoutRegardToCase) {
  // Matching ignores case: "ZodIvarod.exe" and "zodivarod.exe" both give 1. The installer's name,
  // a name without ".exe" ("QelClient") and the empty string all give role 0.
  const std::pair<const char*, int> cases[] = {
      {"ZodIvarod.exe", 1},  {"zodivarod.exe", 1}, {"QELLISTEN.EXE", 2},      {"QelPreproc.exe", 3}, {"QelBack.exe", 4},
      {"qelcliserv.exe", 5}, {"QelClient.exe", 6}, {"rondex-install.exe", 0}, {"QelClient", 0},      {"", 0},
  };
  // The name is streamed into the failure message so a failing case can be identified.
  for (const auto& [name, role] : cases) EXPECT_EQ(RoleFromExeName(name), role) << name;
}

TEST(Construction, FoldersFilesAndDefaultsOfAFreshMachine) {
  // Nothing is seeded in the registry. make() with no name gives role 0, the same role the
  // installer's name gets.
  EnvMachine m;
  MessageBoxRecorder boxes;
  auto env = m.make();
  EXPECT_FALSE(TakeQuitMessage());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(env->Role, 0);
  EXPECT_TRUE(env->Interactive);
  EXPECT_FALSE(env->Loaded);
  EXPECT_EQ(env->ProgramDir, m.programDir());
  EXPECT_EQ(env->GenericEscFile, m.programDir() + "\\generic.esc");
  EXPECT_EQ(env->DataDir, m.dataDir());
  EXPECT_TRUE(PathExists(m.dataDir()));
  // With no MyPath value in the registry, the install folder falls back to c:\Corvanel, and both
  // parameter files sit directly in it.
  EXPECT_EQ(env->MyPath, "c:\\Corvanel");
  EXPECT_EQ(env->ParamFile, "c:\\Corvanel\\marvolen.xml");
  EXPECT_EQ(env->UiParamFile, "c:\\Corvanel\\marvolenui.xml");
  EXPECT_EQ(env->Language, 1);
  EXPECT_EQ(env->ExeVersion, "Undefined");
  EXPECT_FALSE(env->UserName.empty());
  EXPECT_EQ(env->OsPlatform, 2);
  EXPECT_EQ(env->OsMajor, 6);
  // Either 0 or 1 is accepted because the value depends on the account running the test; -1
  // appears only on older Windows, as a later test shows.
  EXPECT_TRUE(env->Elevation == 0 || env->Elevation == 1);
  EXPECT_EQ(env->FirstTempDir, m.dataDir() + "\\PsTemp");
  EXPECT_EQ(env->ClientSaveDir, m.dataDir() + "\\userdata");
  EXPECT_EQ(env->BackIncomingPath, m.dataDir() + "\\Incoming");
  EXPECT_EQ(env->NodejsArguments, "qelclient.js /ip 127.0.0.1 /myip 127.0.0.1:10104");
  EXPECT_EQ(env->NodejsStartDir, m.programDir() + "\\nodejs");
  EXPECT_TRUE(env->SilentBehaviour);
  EXPECT_TRUE(env->AutoSetPermission);
  EXPECT_FALSE(env->EnableFuncProfiler);
  EXPECT_EQ(env->LPTTIMEOUT2K, 5);
  EXPECT_EQ(env->VatNormal[2], 24);
  EXPECT_EQ(env->VatReduced[1], 9);
  // Every lock slot from 0 to kLockCount-1 must exist once construction ends.
  for (int i = 0; i < cENVIRON::kLockCount; ++i) EXPECT_NE(env->Lock(i), nullptr);
  // Construction makes the new environment the one that Env() returns.
  EXPECT_EQ(&Env(), env.get());
  // The first lines of the process already go to the data folder's logbook.
  EXPECT_NE(TodaysLog(m.dataDir()).find("? CopyFile(dolvaneapi.dll) error 2\r\n"), std::string::npos);
  // No grant during construction: the settings have no values yet.
  EXPECT_FALSE(EveryoneMayWrite(m.dataDir()));
}

// Each case uses a fresh machine with the MyPath value under SOFTWARE\Corvanel in the local
// machine hive. A trailing backslash is dropped, so "D:\Stores\" still gives
// "D:\Stores\marvolen.xml". An empty string, a missing value and a DWORD value all fall back to
// c:\Corvanel.
TEST(Construction, InstallFolderFromTheRegistry) {
  const struct {
    const char* value;  // nullptr: no value at all
    bool asString;
    const char* paramFile;
  } cases[] = {
      {"D:\\Stores", true, "D:\\Stores\\marvolen.xml"}, {"D:\\Stores\\", true, "D:\\Stores\\marvolen.xml"},
      {"", true, "c:\\Corvanel\\marvolen.xml"},         {nullptr, true, "c:\\Corvanel\\marvolen.xml"},
      {"7", false, "c:\\Corvanel\\marvolen.xml"},
  };
  for (const auto& c : cases) {
    EnvMachine m;
    if (c.value && c.asString) m.registry.SetString(m.registry.localMachine(), "SOFTWARE\\Corvanel", "MyPath", c.value);
    // The DWORD case always stores 7, whatever the value text; only asString selects this branch.
    if (c.value && !c.asString) m.registry.SetDword(m.registry.localMachine(), "SOFTWARE\\Corvanel", "MyPath", 7);
    auto env = m.make();
    // A null value is printed as "(none)", because streaming a null char pointer is undefined.
    EXPECT_EQ(env->ParamFile, c.paramFile) << (c.value ? c.value : "(none)");
  }
}

TEST(Construction, LanguageAndDataFolderFallbacks) {
  EnvMachine m;
  m.registry.SetDword(m.registry.currentUser(), "SOFTWARE\\Corvanel\\Marvolen", "language", 3);
  // The sources are copied and changed before they go to the constructor, so a single input (here
  // the common application data folder) can be blanked.
  sENVSOURCES s = m.sources();
  s.commonAppData = "";  // Windows gave no common application data folder
  cENVIRON env(true, s);
  EXPECT_EQ(env.Language, 3);
  // Without a common application data folder, the data folder falls back to the program folder
  // plus \Corvanel\marvolen, and it is still created.
  EXPECT_EQ(env.DataDir, m.programDir() + "\\Corvanel\\marvolen");
  EXPECT_TRUE(PathExists(env.DataDir));
}

// Major version 5 is accepted, but Elevation stays -1 and no quit is requested. The two refused
// pairs each give one topmost warning box, a quit request and two logbook lines.
TEST(Construction, OlderWindowsHasNoElevationAndUnsupportedWindowsEnds) {
  {
    EnvMachine m;
    m.version.dwMajorVersion = 5;
    auto env = m.make();
    EXPECT_EQ(env->Elevation, -1);
    EXPECT_EQ(env->OsMajor, 5);
    EXPECT_FALSE(TakeQuitMessage());
  }
  const std::pair<DWORD, DWORD> unsupported[] = {{VER_PLATFORM_WIN32_WINDOWS, 5}, {VER_PLATFORM_WIN32_NT, 4}};
  for (const auto& [platform, major] : unsupported) {
    EnvMachine m;
    m.version.dwPlatformId = platform;
    m.version.dwMajorVersion = major;
    MessageBoxRecorder boxes;
    auto env = m.make();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Operating System not supported!");
    EXPECT_EQ(boxes.shown[0].flags, static_cast<unsigned>(MB_ICONWARNING | MB_TOPMOST));
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_EQ(env->Elevation, -1);
    std::string log = TodaysLog(m.dataDir());
    EXPECT_NE(log.find("? Operating System not supported!\r\n"), std::string::npos);
    EXPECT_NE(log.find("? Will terminate (cENVIRON::get_osversion, line 6968)...\r\n"), std::string::npos);
  }
}

// A failed version query ends a role-0 program: a quit is requested and InitFailed stays false.
// Role 1 (ZodIvarod.exe) instead keeps running with InitFailed set, and its logbook line carries
// an "ALARM: " prefix.
TEST(Construction, AFailedVersionQueryEndsTheInstallerButOnlyAlarmsTheServer) {
  {
    EnvMachine m;
    m.versionFails = true;
    auto env = m.make();
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_FALSE(env->InitFailed);
    std::string log = TodaysLog(m.dataDir());
    EXPECT_NE(log.find("GetVersionEx FAILURE, error 87\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Will terminate (cENVIRON::get_osversion, line 6942)...\r\n"), std::string::npos);
  }
  {
    EnvMachine m;
    m.versionFails = true;
    auto env = m.make("ZodIvarod.exe");
    EXPECT_FALSE(TakeQuitMessage());
    EXPECT_TRUE(env->InitFailed);
    EXPECT_EQ(env->Role, 1);
    EXPECT_NE(TodaysLog(m.dataDir()).find("ALARM: GetVersionEx FAILURE, error 87\r\n"), std::string::npos);
  }
}

// While the inner environment lives, it owns Env() and the logbook. Destroying it hands both back
// to the outer one, so the later WriteLog line reaches only the outer data folder.
TEST(Construction, DestructionHandsTheLogbookBack) {
  EnvMachine outer, inner;
  auto first = outer.make();
  {
    auto second = inner.make();
    EXPECT_EQ(&Env(), second.get());
  }
  EXPECT_EQ(&Env(), first.get());
  WriteLog("after the inner environment");
  EXPECT_NE(TodaysLog(outer.dataDir()).find("after the inner environment"), std::string::npos);
  EXPECT_EQ(TodaysLog(inner.dataDir()).find("after the inner environment"), std::string::npos);
}

// The two reads run after construction. Cases: with no values, "" and 5 are kept. String values
// are taken as given: GeoLocation bytes come back unchanged and "15" gives 15. The non-numeric
// "abc" gives 0 rather than keeping 5. DWORD values are ignored, so "" and 5 remain.
TEST(RegistryReads, GeoLocationAndLptTimeoutKeepTheirValueWhenUnreadable) {
  const char* kGeo = "SOFTWARE\\Corvanel\\Pelandor";
  const char* kWow = "SYSTEM\\CurrentControlSet\\Control\\WOW";
  struct Case {
    const char* name;
    std::function<void(EnvMachine&)> seed;
    const char* geo;
    int lpt;
  };
  // The seeding lambdas capture kGeo and kWow by reference; each lambda runs inside the loop while
  // both are still alive.
  const Case cases[] = {
      {"none", [](EnvMachine&) {}, "", 5},
      {"strings",
       [&](EnvMachine& m) {
         m.registry.SetString(m.registry.localMachine(), kGeo, "GeoLocation", "0123 \xC1\xE8\xDE\xED\xE1");
         m.registry.SetString(m.registry.localMachine(), kWow, "LPT_timeout", "15");
       },
       "0123 \xC1\xE8\xDE\xED\xE1", 15},
      {"not a number",
       [&](EnvMachine& m) { m.registry.SetString(m.registry.localMachine(), kWow, "LPT_timeout", "abc"); }, "", 0},
      {"not strings",
       [&](EnvMachine& m) {
         m.registry.SetDword(m.registry.localMachine(), kGeo, "GeoLocation", 12);
         m.registry.SetDword(m.registry.localMachine(), kWow, "LPT_timeout", 30);
       },
       "", 5},
  };
  for (const auto& c : cases) {
    EnvMachine m;
    c.seed(m);
    auto env = m.make();
    env->ReadGeoLocation();
    env->ReadLptTimeout();
    EXPECT_EQ(env->GeoLocation, c.geo) << c.name;
    EXPECT_EQ(env->LPTTIMEOUT2K, c.lpt) << c.name;
  }
}

// TerminateWithLog logs "Will terminate (<where>, line <n>)..." with the caller's name and number,
// then posts the quit request that TakeQuitMessage finds.
TEST(Termination, WritesTheLineAndAsksTheLoopToEnd) {
  EnvMachine m;
  auto env = m.make();
  env->TerminateWithLog("Somewhere", 42);
  EXPECT_TRUE(TakeQuitMessage());
  EXPECT_NE(TodaysLog(m.dataDir()).find("? Will terminate (Somewhere, line 42)...\r\n"), std::string::npos);
}
