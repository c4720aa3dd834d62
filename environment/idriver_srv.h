#pragma once
// The environment every program of the suite carries: which program runs,
// its folders, the parameter files, the user and Windows facts, and every
// setting with its default until the parameter file is loaded.
#include <windows.h>

#include <memory>

#include <pugixml.hpp>

#include "environment/sections/detect_profiles.h"
#include "environment/sections/devices.h"
#include "environment/construction/env_sources.h"
#include "environment/sections/esend_profiles.h"
#include "environment/sections/file_checks.h"
#include "environment/settings/general_settings.h"
#include "environment/sections/printer_map.h"
#include "environment/sections/reference_tables.h"
#include "environment/settings/service_settings.h"
#include "paramstore/param_store.h"
#include "platform/critical_section.h"
#include "platform/scoped_win.h"
#include "storage/db_connection.h"
#include "support/diagnostics/alarm.h"
#include "support/diagnostics/logbook.h"
#include "support/diagnostics/profiler.h"
#include "text/ansi_string.h"

class cENVIRON : public sGENERALSETTINGS, public sSERVICESETTINGS {
 public:
  explicit cENVIRON(bool interactive, sENVSOURCES sources = sENVSOURCES::Windows());
  ~cENVIRON();
  cENVIRON(const cENVIRON&) = delete;
  cENVIRON& operator=(const cENVIRON&) = delete;

  bool EnsureFolder(const AnsiString& path, bool report);
  bool CheckForDir(const AnsiString& path, bool report);
  void RunMasterProgram(const AnsiString& parameters);
  // Asks the question (question icon, Yes and No); on Yes the master program
  // starts this program again as administrator, and this one ends (context
  // and line go to the logbook): true then.
  bool RestartAsAdministrator(const AnsiString& question, const char* context, int line);
  void TerminateWithLog(const AnsiString& context, int line);
  void ReadGeoLocation();
  void ReadLptTimeout();

  // Fills the settings and sections from the parameter file.
  void loadEnvironment();
  // The first pass over the root's value elements: the service settings.
  void loadServiceSettings(pugi::xml_node root);
  // Creates or upgrades the tables of the internal catalog database.
  void makeInternalDbCatalog();
  // Converts an old qmmaiex whose S11 compares with case.
  void Check_NOCASE_attr();
  // Brings back the rows of a qmmaiex_save that an interrupted conversion left.
  void RecoverMainTableLeftover();

  // Handlers of the settings that fill more than one field.
  void KeepPostUrlText(const AnsiString& text);
  void ReadEafdssGroups(const AnsiString& text);
  void ReadVatNormal(const AnsiString& text);
  void ReadVatReduced(const AnsiString& text);
  void ReadDebugSwitches(const AnsiString& text);
  void ApplyAlertPort();

  // Section loaders. Given no node, each opens the parameter file itself.
  void ParsePostUrl(const AnsiString& url);
  bool ParseAlertPort(const AnsiString& text, AnsiString& message);
  void LoadModels(pugi::xml_node root);
  void SetIpNameVariables();
  void LoadClusters(pugi::xml_node root);
  bool LoadProxyData(pugi::xml_node root);
  void LoadPrinterMap(pugi::xml_node root, const char* section, PrinterTable& table);
  void LoadCompanyData(pugi::xml_node root);
  void LoadForPayTerminals(pugi::xml_node root);
  void LoadDestKeyData(pugi::xml_node root);
  void LoadSeparateMap(pugi::xml_node root);
  void LoadBatchData(pugi::xml_node root);
  void LoadTcpSecurity(pugi::xml_node root);
  void LoadEinvProfiles(pugi::xml_node root);
  void LoadEsParastat(pugi::xml_node root);
  void LoadEsCurrency(pugi::xml_node root);
  void LoadEsFuel(pugi::xml_node root);
  void LoadEsAfmAssoc(pugi::xml_node root);
  void LoadEsNonSenseAfm(pugi::xml_node root);
  void LoadEsProfiles(pugi::xml_node root, bool issuer);
  void LoadEsVatModel(pugi::xml_node root);
  void LoadEsFimasMyData(pugi::xml_node root);
  void LoadEsTaxisKeyEx(pugi::xml_node root);
  void LoadEsTaxisKey(pugi::xml_node root, bool decipher);
  void LoadFileChecks(pugi::xml_node root);
  bool LoadDetectProfiles(pugi::xml_node root, AnsiString& message);
  bool ClustersEmpty() const { return Clusters.empty(); }

  // The lock objects of the suite's threaded programs, by their role.
  static constexpr int kLockCount = 10;
  static constexpr int kAlarmLock = 5;
  static constexpr int kMailslotLock = 6;
  static constexpr int kSendLock = 8;
  TCriticalSection* Lock(int index) const { return locks[index].get(); }
  // The registry root standing for HKEY_LOCAL_MACHINE.
  HKEY LocalMachine() const { return sources.localMachine; }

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
  // The parameter store of this environment's program opens its file through this.
  operator sPARAMFILE() const { return {ParamFile, FirstTempDir, ClientSaveDir}; }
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

  // Sections of the parameter file
  ModelTable Models;
  AnsiString AlertPortPath;  // "\\.\COMn", empty when no alert port is set up
  DCB AlertPortDcb = {};
  std::vector<cTCPSECURITY> TcpSecurity;
  ClusterTable Clusters;
  ProxyTable ProxyData;
  sPOSTROUTE PostRoute;
  PrinterTable PrinterMap;
  PrinterTable FileMap;
  EsProfileTable EsProfiles;
  EinvProfileTable EinvProfiles;
  VatModelTable EsVatModel;
  TextTable EsCurrency;
  IntTable EsFuel;
  MyDataTable EsFimasMyData;
  std::set<AnsiString> EsNonSenseAfm;
  AfmAssocTable EsAfmAssoc;
  ParastatTable EsParastat;
  ForPayTable ForPayTerminals;
  CompanyTable CompanyData;
  DeviceKeyTable EafdssKeys;
  cFILECHECKS FileChecks;
  TextTable SeparateMap;
  std::map<AnsiString, cVTCOPYDATA> DestKeyData;
  cBATCHVAR BatchVar;
  std::unique_ptr<cDETECT> Detect;  // made by the first load
  // The data area the device-key library reads while it deciphers.
  unsigned char KeyDataArea[256] = {};

  // The internal catalog database, and a second connection of the suite's programs.
  cDBCONNECTION DbConnections[2];

  // Timings of the profiled sections, written to DataDir when the environment goes.
  cXTIMER Timers;

  // Libraries the suite's document code loads on demand; freed at the end.
  cMODULE DolvaneLibrary;
  cMODULE ScannerLibrary;

 private:
  void SetDefaults();
  void loadGeneralSettings(pugi::xml_node root);
  void DetectGhostscript();
  void SetWorkingFolderDefaults();
  void KeepDolvaneCopy();
  // Opens an empty folder the run made to everyone, but never one of Windows'
  // own; what was refused or failed goes to the logbook.
  void GrantEveryone(const AnsiString& path);
  void ReadMyPath();
  void ReadLanguage();
  void ReadUserName();
  void get_osversion();
  void ReadElevation();
  // A start-up check failed: roles 1 and 4 raise an alarm and go on, others end.
  void StartupFailure(const AnsiString& text, const char* context, int line);

  sENVSOURCES sources;
  AnsiString postUrlText;             // EsPostUrl of the current load
  std::set<AnsiString> MarkedModels;  // devices whose IP the IpXName section may replace
  std::unique_ptr<TCriticalSection> locks[kLockCount];
  sLOGBOOKBINDING previousLogbook;
  sPROFILERBINDING previousProfiler;
  sALARMBINDING previousAlarm;
  bool alarmBound = false;
  cENVIRON* previousCurrent = nullptr;
};

// The environment of this process: the most recently constructed one alive.
cENVIRON& Env();
bool HasEnv();
