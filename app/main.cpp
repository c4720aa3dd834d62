// Program entry of Rondex install.
#include <windows.h>

#include <exception>

#include "app/form2.h"
#include "app/run_options.h"
#include "app/unattended_run.h"
#include "environment/idriver_srv.h"
#include "platform/forms/application.h"
#include "platform/library_search.h"
#include "support/diagnostics/crash_dump.h"
#include "support/diagnostics/logbook.h"
#include "support/security/tool_folder.h"
#include "platform/system_calls.h"

namespace {
// Why the tool's own folder is not used, for the logbook once it is there.
// (Made on first use: the first things below run before this file's globals.)
AnsiString& ToolFolderProblem() {
  static AnsiString problem;
  return problem;
}

// The first things the program does, before the constructors of every other
// file: no library may come from the current folder, even one that the
// environment's construction loads; and a crash, even in that construction,
// leaves a dump where only the administrators can read it.
struct sFIRSTTHINGS {
  sFIRSTTHINGS() {
    HardenLibrarySearch();
    InstallCrashDump(eCRASHEND::kWindowsBox);
    // Only an administrator's run makes it: one an ordinary user made would
    // be theirs, and refused by every later run.
    if (!SysCalls().isAdmin()) {
      SetCrashDumpFolder(L"", "not running as administrator, so no folder that only administrators can read");
      return;
    }
    const std::wstring folder = PrepareToolFolder(CommonAppDataFolder(), ToolFolderProblem());
    SetCrashDumpFolder(folder, ToolFolderProblem());
  }
};
__attribute__((init_priority(101))) const sFIRSTTHINGS kFirstThings;

const char* const kTitle = "Rondex install";

// The environment may ask or warn while it is constructed, long before
// WinMain; its boxes carry the application's title all the same. Defined
// before Environ, so it runs first.
const bool kTitled = [] {
  Application().SetTitle(kTitle);
  return true;
}();

// The command line decides, before the environment is constructed, whether
// a person is there to answer: a bad one is refused before anything is
// touched, and an unattended run lets no box wait for anybody.
sRUNOPTIONS ReadCommandLine() {
  sRUNOPTIONS options = ParseRunOptions(GetCommandLineW());
  if (!options.error.empty() || options.help) {
    if (!options.error.empty()) PrintLine(options.error);
    PrintLine(RunUsage());
    ExitProcess(options.error.empty() ? 0 : kExitBadCommandLine);
  }
  if (options.Unattended()) {
    // Before the environment makes its folders: a run that could only fail
    // on "access denied" changes nothing on the way.
    const AnsiString notAdmin = UnattendedAdminProblem();
    if (!notAdmin.empty()) {
      PrintLine(notAdmin);
      ExitProcess(kExitBadCommandLine);
    }
    RouteBoxesToOutput();
    InstallCrashDump(eCRASHEND::kExit);
  }
  return options;
}
const sRUNOPTIONS kOptions = ReadCommandLine();
}  // namespace

// The suite's environment exists before the window, from static initialisation
// on; unattended, it offers no restart, as for the suite's service programs.
cENVIRON Environ(!kOptions.Unattended());

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (!ToolFolderProblem().empty()) WriteLog(ToolFolderProblem() + "; crash dumps are not written");
  if (kOptions.Unattended()) {
    try {
      return RunUnattended(kOptions, Environ);
    } catch (const std::exception& e) {
      PrintLine(e.what());
    } catch (...) {
      PrintLine("An unexpected error ended the run.");
    }
    return 1;
  }
  try {
    Application().Initialize();
    WriteLog("Rondex install " + Environ.ExeVersion + " started by " + Environ.UserName);
    TForm2 form;
    Application().CreateForm(form);
    Application().Run();
  } catch (const std::exception& e) {
    Application().ShowException(e.what());
  } catch (...) {
    Application().ShowException("");
  }
  return 0;
}
