#pragma once
// The environment every program of the suite carries: which program runs,
// its folders, the parameter files, the user and Windows facts, and every
// setting with its default until the parameter file is loaded.
#include <windows.h>

#include <memory>

#include "environment/env_sources.h"
#include "platform/critical_section.h"
#include "support/ansi_string.h"
#include "support/logbook.h"

class cENVIRON {
 public:
  explicit cENVIRON(bool interactive, sENVSOURCES sources = sENVSOURCES::Windows());
  ~cENVIRON();
  cENVIRON(const cENVIRON&) = delete;
  cENVIRON& operator=(const cENVIRON&) = delete;

  bool EnsureFolder(const AnsiString& path, bool report);
  bool CheckForDir(const AnsiString& path, bool report);
  void RunMasterProgram(const AnsiString& parameters);
  void TerminateWithLog(const AnsiString& context, int line);
  void ReadGeoLocation();
  void ReadLptTimeout();

  // The lock objects of the suite's threaded programs, by their role.
  static constexpr int kLockCount = 10;
  static constexpr int kAlarmLock = 5;
  static constexpr int kMailslotLock = 6;
  static constexpr int kSendLock = 8;
  TCriticalSection* Lock(int index) const { return locks[index].get(); }

  // Whether the restart offer was made in this process (made at most once).
  static bool RestartOfferMade;

  // Identity, folders and system facts
  bool Loaded = false;
  bool Interactive = false;
  int Role = 0;
  AnsiString ProgramDir;
  AnsiString GenericEscFile;
  AnsiString MyPath;
  AnsiString DataDir;
  AnsiString ParamFile;
  AnsiString UiParamFile;
  AnsiString ExeVersion;
  AnsiString UserName;
  int Language = 0;
  AnsiString GeoLocation;
  bool IsAdmin = false;
  int OsMajor = 0;
  int OsPlatform = 0;
  int Elevation = 0;
  bool InitFailed = false;
  double VatNormal[4] = {0, 0, 0, 0};
  double VatReduced[4] = {0, 0, 0, 0};

  // Settings of the parameter file, named as their elements; defaults in SetDefaults.
  bool SilentBehaviour = false;
  bool AutoSetPermission = false;
  bool EnableFuncProfiler = false;
  int LPTTIMEOUT2K = 0;
  AnsiString FirstTempDir;
  AnsiString ClientSaveDir;
  AnsiString BackIncomingPath;
  AnsiString NodejsFullPath;
  AnsiString NodejsArguments;
  AnsiString NodejsStartDir;

  // Libraries the suite's document code loads on demand; freed at the end.
  HMODULE DolvaneLibrary = nullptr;
  HMODULE ScannerLibrary = nullptr;

 private:
  void SetDefaults();
  void SetWorkingFolderDefaults();
  void KeepDolvaneCopy();
  void ReadMyPath();
  void ReadLanguage();
  void ReadUserName();
  void get_osversion();
  void ReadElevation();
  // A start-up check failed: roles 1 and 4 raise an alarm and go on, others end.
  void StartupFailure(const AnsiString& text, const char* context, int line);

  sENVSOURCES sources;
  std::unique_ptr<TCriticalSection> locks[kLockCount];
  sLOGBOOKBINDING previousLogbook;
  cENVIRON* previousCurrent = nullptr;
};

// The environment of this process: the most recently constructed one alive.
cENVIRON& Env();
bool HasEnv();
