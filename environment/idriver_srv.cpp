/*
 * Constructs the process-wide environment and registers it as current. Construction keeps a fixed
 * order: role and folders, then the data folder (which may end the program), defaults, locks with
 * the logbook and alarm bindings, and last the registry and Windows facts. The destructor undoes
 * the bindings before freeing the locks they point at, then restores the bindings and current
 * environment that were there before.
 */
#include "environment/idriver_srv.h"

#include <cstdio>
#include <cstdlib>

#include "environment/construction/program_role.h"
#include "environment/settings/settings_table.h"
#include "platform/forms/application.h"
#include "platform/system_calls.h"
#include "support/diagnostics/alarm.h"
#include "support/diagnostics/profiler.h"
#include "support/diagnostics/system_texts.h"

namespace {
cENVIRON* g_current = nullptr;
}  // namespace

bool cENVIRON::RestartOfferMade = false;

cENVIRON& Env() {
  if (!g_current) {
    // With no live environment, Env() writes to stderr and aborts instead of returning.
    std::fputs("rondex-install: the environment is used before it exists\n", stderr);
    std::abort();
  }
  return *g_current;
}

bool HasEnv() { return g_current != nullptr; }

cENVIRON::cENVIRON(bool interactive, sENVSOURCES src) : Interactive(interactive), sources(std::move(src)) {
  // Each new environment remembers the one it replaces; the destructor restores it only while this
  // one is still current.
  previousCurrent = g_current;
  g_current = this;
  // The logbook writes into DataDir from the moment it is known.
  previousLogbook = SetLogbookBinding({&DataDir, nullptr});
  previousProfiler = SetProfilerBinding({&EnableFuncProfiler, &Timers});
  cPROFILER profiler("cENVIRON::cENVIRON", 0);

  Role = RoleFromExeName(ExtractFileName(sources.exePath));
  IsAdmin = SysCalls().isAdmin();
  ProgramDir = ExtractFileDir(sources.exePath);
  GenericEscFile = ProgramDir + "\\generic.esc";

  // Without a common application data folder the data folder goes under the program folder, e.g.
  // "C:\Prog" gives "C:\Prog\Corvanel\marvolen".
  AnsiString base = sources.commonAppData.empty() ? ProgramDir : sources.commonAppData;
  DataDir = WithTrailingBackslash(base) + "Corvanel\\marvolen";
  Timers.folder = DataDir;
  EnsureFolder(DataDir, true);
  // EnsureFolder may have ended the application through the restart offer or a start-up failure;
  // the rest is then skipped, and alarmBound stays false so the destructor leaves the alarm
  // binding alone.
  if (Application().Terminated()) return;

  if (!SetThreadLocale(1032)) WriteLog(StrFormat("SetThreadLocale() error %lu", GetLastError()));
  KeepDolvaneCopy();
  SetDefaults();

  // The locks exist before the logbook and alarm bindings that take pointers to them.
  for (auto& lock : locks) lock = std::make_unique<TCriticalSection>();
  SetLogbookBinding({&DataDir, locks[kMailslotLock].get()});
  previousAlarm = SetAlarmBinding(
      {&AlertPrinter1, &AlertPrinter2, &AlertTimeDiff, &AlertPortPath, &AlertPortDcb, locks[kAlarmLock].get()});
  alarmBound = true;

  ReadMyPath();
  ParamFile = WithTrailingBackslash(MyPath) + "marvolen.xml";
  UiParamFile = WithTrailingBackslash(MyPath) + "marvolenui.xml";
  ReadLanguage();
  ExeVersion = FileVersionText(sources.exePath.c_str());
  ReadUserName();
  // ReadElevation reads OsMajor, so it must come after get_osversion.
  get_osversion();
  ReadElevation();
  SetWorkingFolderDefaults();
}

cENVIRON::~cENVIRON() {
  // Lines written from here on get no mailslot copy, and alarms no lock.
  SetLogbookBinding({&DataDir, nullptr});
  if (alarmBound) SetAlarmBinding(previousAlarm);
  for (auto& lock : locks) lock.reset();
  Detect.reset();
  DolvaneLibrary.Reset();
  ScannerLibrary.Reset();
  SetLogbookBinding(previousLogbook);
  SetProfilerBinding(previousProfiler);
  if (g_current == this) g_current = previousCurrent;
}

void cENVIRON::SetDefaults() {
  static const double kNormal[4] = {6, 13, 24, 0};
  static const double kReduced[4] = {4, 9, 17, 0};
  for (int i = 0; i < 4; ++i) {
    VatNormal[i] = kNormal[i];
    VatReduced[i] = kReduced[i];
  }
  ApplyDefaults(*this, GeneralSettingRows());
  ApplyDefaults(*this, ServiceSettingRows());

  const AnsiString node = "c:\\program files\\nodejs\\node.exe";
  // NodejsFullPath is set only when that fixed path exists, empty otherwise.
  NodejsFullPath = GetFileAttributesA(node.c_str()) != INVALID_FILE_ATTRIBUTES ? node : AnsiString();
  NodejsStartDir = ProgramDir + "\\nodejs";
}

void cENVIRON::SetWorkingFolderDefaults() {
  AnsiString data = WithTrailingBackslash(DataDir);
  FirstTempDir = data + "PsTemp";
  ClientSaveDir = data + "userdata";
  BackIncomingPath = data + "Incoming";
}
