// Folder checks of the environment, with the offer to restart as administrator.
#include <windows.h>
#include <shellapi.h>

#include "environment/settings/env_constants.h"
#include "environment/idriver_srv.h"
#include "platform/forms/application.h"
#include "platform/system_calls.h"
#include "support/diagnostics/alarm.h"
#include "support/security/everyone_grant.h"
#include "support/files/file_utils.h"
#include "support/diagnostics/message_box.h"
#include "support/diagnostics/system_texts.h"
#include "text/text_convert.h"

// A folder that is empty after the check, whether new or already there, is opened to everyone only
// when AutoSetPermission is on and the process runs as administrator.
bool cENVIRON::EnsureFolder(const AnsiString& path, bool report) {
  if (!CheckForDir(path, report)) return false;
  if (AutoSetPermission && IsAdmin && FolderIsEmpty(path)) GrantEveryone(path);
  return true;
}

void cENVIRON::GrantEveryone(const AnsiString& path) {
  // System folders are judged against the all users' application data folder of the sources, so a
  // grant there is refused and logged instead of applied.
  const cSYSTEMFOLDERS systemFolders(AnsiToWide(sources.commonAppData));
  const sGRANT grant = GrantEveryoneFullControl(AnsiToWide(path), systemFolders);
  if (grant.outcome == eGRANT::kSystemFolder) WriteLog("Not granted: " + path + " is a system folder");
  if (grant.outcome == eGRANT::kFailed)
    WriteLog("Could not let everyone change " + path + ": " + SystemErrorText(static_cast<int>(grant.error)));
}

bool cENVIRON::CheckForDir(const AnsiString& path, bool report) {
  if (DirectoryExists(path)) return true;
  // The restart question is asked at most once per process, and only in an interactive run without
  // administrator rights. A Yes ends this process and returns false without creating the folder; a
  // No falls through to a plain creation attempt.
  if (!IsAdmin && Interactive && !RestartOfferMade) {
    RestartOfferMade = true;
    AnsiString question = StrFormat(
        "Restart as Administrator in order to create folder %s?\r\nYES restart, NO Terminate\r\n"
        "(Please wait up to 60 seconds for restart)",
        path.c_str());
    if (RestartAsAdministrator(question, "CheckForDir", kLineRestartForFolder)) return false;
  }
  if (ForceDirectories(path)) return true;
  AnsiString text = "Failed to create dir. " + path;
  WriteLog(text);
  // With report set, a failure shows a warning box unless SilentBehaviour is on, then goes through
  // StartupFailure, which raises an alarm or ends the program depending on the role.
  if (report) {
    if (!SilentBehaviour) ShowMessageBox(text, MB_ICONWARNING | MB_TOPMOST);
    StartupFailure(text, "CheckForDir", kLineFolderNotCreated);
  }
  return false;
}

bool cENVIRON::RestartAsAdministrator(const AnsiString& question, const char* context, int line) {
  if (ShowMessageBox(question, MB_ICONQUESTION | MB_YESNO) != IDYES) return false;
  // The master program gets this executable's quoted path with /waitfor; this process then waits
  // five seconds before asking the application to terminate.
  RunMasterProgram("\"" + sources.exePath + "\" /waitfor");
  SysCalls().sleep(5000);
  TerminateWithLog(context, line);
  return true;
}

void cENVIRON::RunMasterProgram(const AnsiString& parameters) {
  // While the application is already terminating, nothing is started.
  if (Application().Terminated()) return;
  AnsiString program = ProgramDir + "\\qelmaster.exe";
  HINSTANCE r = ShellExecuteA(nullptr, nullptr, program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
  // ShellExecute reports failure by returning a value of 32 or less in place of an instance
  // handle.
  auto code = reinterpret_cast<ULONG_PTR>(r);
  if (code <= 32)
    ShowMessageBox(StrFormat("ShellExecute error %lu", static_cast<unsigned long>(code)), MB_ICONWARNING | MB_TOPMOST);
}

void cENVIRON::TerminateWithLog(const AnsiString& context, int line) {
  WriteLog(StrFormat("Will terminate (%s, line %d)...", context.c_str(), line));
  Application().Terminate();
}

void cENVIRON::StartupFailure(const AnsiString& text, const char* context, int line) {
  // Roles 1 and 4 keep running with InitFailed set and the failure raised as an alarm; every other
  // role terminates.
  if (Role == 1 || Role == 4) {
    RaiseAlarm("INITIALIZE", text, 0, 0);
    InitFailed = true;
  } else {
    TerminateWithLog(context, line);
  }
}
