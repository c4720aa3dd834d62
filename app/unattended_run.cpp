#include "app/unattended_run.h"

#include <exception>
#include <memory>

#include "app/field_defaults.h"
#include "app/form2.h"
#include "app/report_target.h"
#include "app/run_report.h"
#include "environment/idriver_srv.h"
#include "platform/forms/application.h"
#include "platform/module_path.h"
#include "platform/system_calls.h"
#include "support/diagnostics/logbook.h"
#include "support/security/workflow_guard.h"
#include "text/text_convert.h"

namespace {

// Texts shown outside any step: while the environment was constructed and loaded.
std::vector<AnsiString>& ShownOutsideSteps() {
  static std::vector<AnsiString> texts;
  return texts;
}

// What nobody can be asked: a question is answered no, anything else OK.
int UnattendedAnswer(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDNO;
    default:
      return IDCANCEL;
  }
}

AnsiString ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {0};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? WideToAnsi(name) : AnsiString();
}

sPROTECTEDPLACES ProtectedPlaces(const cENVIRON& env) {
  return {env.ParamFile, RunningExePath(), {env.MyPath, env.ProgramDir, env.DataDir}};
}

// Writes the report, the target checked once more: the workflow may have made
// a file where there was none (a numbered backup).
int WriteReport(const sRUNOPTIONS& options, const cENVIRON& env, const cREPORTFOLDER* held, sRUNREPORT& report,
                int exitCode) {
  report.exitCode = exitCode;
  if (!options.report) return exitCode;
  AnsiString error = held ? held->Replaced() : AnsiString();
  if (error.empty()) error = ReportTargetProblem(*options.report, ProtectedPlaces(env));
  if (error.empty()) WriteRunReport(*options.report, RunReportJson(report), error);
  if (!error.empty()) {
    PrintLine("Could not write the report " + *options.report + ": " + error);
    if (exitCode == 0) exitCode = 1;
  }
  return exitCode;
}

}  // namespace

void PrintUtf8(const std::string& text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!out || out == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void PrintLine(const AnsiString& text) { PrintUtf8(AnsiToUtf8(text) + "\r\n"); }

void RouteBoxesToOutput() {
  // Lives until the process ends: from now on no box is ever shown.
  static cSYSCALLSOVERRIDE unattended;
  unattended.calls.messageBox = [](const AnsiString& text, const AnsiString&, unsigned flags) {
    PrintLine(text);
    ShownOutsideSteps().push_back(text);
    return UnattendedAnswer(flags);
  };
}

AnsiString UnattendedAdminProblem() {
  if (SysCalls().isAdmin()) return "";
  return AnsiString(kMustBeAdminText) +
         "/run changes this computer; start it from an elevated prompt or as SYSTEM. Nothing was done.";
}

int RunUnattended(const sRUNOPTIONS& options, cENVIRON& env) {
  // A report that could not be written would make a fleet run the workflow
  // again: its target is checked before anything is touched.
  if (options.report) {
    const AnsiString problem = ReportTargetProblem(*options.report, ProtectedPlaces(env));
    if (!problem.empty()) {
      PrintLine("Bad report target /report:" + *options.report + ": " + problem + "; nothing was done");
      return kExitBadCommandLine;
    }
  }
  const std::unique_ptr<cREPORTFOLDER> held =
      options.report ? std::make_unique<cREPORTFOLDER>(*options.report) : nullptr;
  sRUNREPORT report;
  report.toolVersion = env.ExeVersion;
  report.computer = ComputerName();
  report.user = env.UserName;
  report.workflow = options.workflow->word;
  report.check = options.check;

  // Held until the process ends, the report written.
  cWORKFLOWGUARD guard;
  const eGUARDRESULT taken = guard.Acquire();
  if (taken != eGUARDRESULT::kHeld) {
    const bool busy = taken == eGUARDRESULT::kBusy;
    const AnsiString text = busy ? AnsiString(kAnotherRunText) : guard.Error();
    WriteLog("Rondex install " + env.ExeVersion + " started by " + env.UserName + ", unattended: /run:" +
             report.workflow + " refused: " + (busy ? "another run holds the computer" : text));
    PrintLine(text);
    report.notes = ShownOutsideSteps();
    report.notes.push_back(text);
    const int code = busy ? kExitBusy : taken == eGUARDRESULT::kNotAdmin ? kExitBadCommandLine : 1;
    return WriteReport(options, env, held.get(), report, code);
  }
  WriteLog("Rondex install " + env.ExeVersion + " started by " + env.UserName +
           ", unattended: /run:" + report.workflow + (options.check ? " /check" : ""));
  WriteLog("Workflow guard held " + guard.Where());
  if (guard.Abandoned()) WriteLog(kAbandonedGuardText);
  int exitCode = 1;
  // The environment asked to end (a folder it could not make, for one): nothing may run then.
  bool ready = !Application().TerminateRequested();
  if (ready) {
    try {
      env.loadEnvironment();
    } catch (const std::exception& e) {
      PrintLine(e.what());
      ShownOutsideSteps().push_back(e.what());
      ready = false;
    }
    ready = ready && !Application().TerminateRequested();
  }
  if (ready) {
    auto form = std::make_unique<TForm2>();  // its window is never made
    const std::vector<AnsiString> archives = PhpArchiveChoices(env);
    report.zip = options.zip ? *options.zip : archives.front();
    report.store = options.store ? *options.store : StoreNumberOfMachine(env);
    report.ip = options.ip ? *options.ip : FieldsOfParameterFile(env).backOfficeIp;
    form->Fields = {TrimText(report.zip), TrimText(report.store), TrimText(report.ip), options.sha256.value_or("")};
    form->CheckOnly = options.check;
    form->BackupNumber = options.backup.value_or(0);
    form->PhpReplace = options.phpReplace;
    // Texts shown before this point belong to no step.
    report.notes = ShownOutsideSteps();
    ShownOutsideSteps().clear();
    report.record = form->RunWorkflow(*options.workflow);
    report.backup = form->RestoredBackup;
    // A fleet's report should show which stores got a PHP nobody vouched for.
    if (form->PhpUnpackedUnchecked) report.notes.push_back("no checksum given");
    PrintLine(report.record.Summary());
    exitCode = report.record.Succeeded() ? 0 : 1;
  } else {
    report.notes = ShownOutsideSteps();
    PrintLine("The environment could not be prepared; no step was run.");
  }
  return WriteReport(options, env, held.get(), report, exitCode);
}
