// The four workflows, their run on the worker thread, and what the window
// shows and refuses while one runs.
#include "app/form2.h"

#include <exception>

#include "app/control_ids.h"
#include "platform/forms/application.h"
#include "platform/system_calls.h"
#include "support/auto_lock.h"
#include "support/logbook.h"
#include "support/message_box.h"

namespace {
// Posted by the worker when its workflow has ended.
constexpr UINT kWorkflowEndedMessage = WM_APP + 41;
// Posted when the status text has changed.
constexpr UINT kProgressMessage = WM_APP + 42;
}  // namespace

void TForm2::ButtonMaClick() {
  RunStep("InstallPhp8", [this] { return InstallPhp8(), true; });
  RunStep("CheckPhp8", [this] { return CheckPhp8(), true; });
  if (RunStep("PrepareTaxSetup", [this] { return PrepareTaxSetup(true); }))
    RunStep("UpdateTaxSetup", [this] { return UpdateTaxSetup(), true; });
  else SkipStep("UpdateTaxSetup");
}

void TForm2::ButtonFraPreClick() {
  RunStep("InstallPhp8", [this] { return InstallPhp8(), true; });
  RunStep("CheckPhp8", [this] { return CheckPhp8(), true; });
  RunStep("CheckNerivox", [this] { return CheckNerivox(), true; });
  RunStep("CheckDolvane", [this] { return CheckDolvane(), true; });
  RunStep("PrepareTaxSetup", [this] { return PrepareTaxSetup(false); });
}

void TForm2::ButtonFreSetupClick() {
  RunStep("InstallPhp8", [this] { return InstallPhp8(), true; });
  RunStep("CheckPhp8", [this] { return CheckPhp8(), true; });
  RunStep("CheckNerivox", [this] { return CheckNerivox(), true; });
  RunStep("CheckDolvane", [this] { return CheckDolvane(), true; });
  if (RunStep("PrepareTaxSetup", [this] { return PrepareTaxSetup(false); }))
    RunStep("UpdateTaxSetup", [this] { return UpdateTaxSetup(), true; });
  else SkipStep("UpdateTaxSetup");
}

void TForm2::MyDataWorkflow() {
  RunStep("MyDataSetup", [this] { return Button1Click(), true; });
}

bool TForm2::RunStep(const char* name, const std::function<bool()>& step) {
  if (stopRequested) {
    SkipStep(name);
    return false;
  }
  sSTEPRECORD done;
  done.name = name;
  stepOutcome = eSTEPOUTCOME::kOk;
  const DWORD started = SysCalls().tickCount();
  cSHOWNTEXTS shown;
  try {
    if (!step()) stepOutcome = eSTEPOUTCOME::kFailed;
  } catch (...) {
    done.outcome = eSTEPOUTCOME::kFailed;
    done.ms = SysCalls().tickCount() - started;
    done.texts = std::move(shown.texts);
    record.steps.push_back(done);
    throw;
  }
  done.texts = std::move(shown.texts);
  done.outcome = stepOutcome;
  done.ms = SysCalls().tickCount() - started;
  record.steps.push_back(done);
  return done.outcome == eSTEPOUTCOME::kOk;
}

void TForm2::SkipStep(const char* name) {
  sSTEPRECORD skipped;
  skipped.name = name;
  skipped.outcome = eSTEPOUTCOME::kSkipped;
  record.steps.push_back(skipped);
}

const sWORKFLOWRECORD& TForm2::RunWorkflow(const AnsiString& name, void (TForm2::*body)()) {
  record = sWORKFLOWRECORD{name, {}};
  // An exception ends the workflow where it happened and is shown, as the
  // form library shows what escapes a click.
  try {
    (this->*body)();
  } catch (const std::exception& e) {
    if (!record.steps.empty()) record.steps.back().texts.push_back(e.what());
    Application().ShowException(e.what());
  } catch (...) {
    if (!record.steps.empty()) record.steps.back().texts.push_back("");
    Application().ShowException("");
  }
  WriteLog(record.Summary());
  return record;
}

void TForm2::StartWorkflow(const AnsiString& name, void (TForm2::*body)()) {
  if (workflowRunning) return;
  worker.Join();  // the previous workflow's thread, ended already
  workflowRunning = true;
  stopRequested = false;
  EnableRunButtons(false);
  const HWND window = Handle();
  const bool started = worker.Start([this, name, body, window] {
    TApplication::SetThreadBoxOwner(window);
    RunWorkflow(name, body);
    TApplication::SetThreadBoxOwner(nullptr);
    PostMessageW(window, kWorkflowEndedMessage, 0, 0);
  });
  if (!started) {
    // No thread to be had: the workflow runs here, as a click always did.
    RunWorkflow(name, body);
    EndWorkflow();
  }
}

void TForm2::EndWorkflow() {
  worker.Join();
  workflowRunning = false;
  EnableRunButtons(true);
  {
    cAUTOLOCK hold(&statusLock, "TForm2::statusText");
    statusText.clear();
  }
  StatusBar1.SetText("");
  if (closeRequested) {
    closeRequested = false;
    Close();
  }
}

void TForm2::EnableRunButtons(bool enabled) {
  for (TButton* button : {&ButtonMa, &ButtonFraPre, &ButtonFreSetup, &Button1, &Button2})
    EnableWindow(button->Handle(), enabled ? TRUE : FALSE);
}

void TForm2::Progress(const AnsiString& text) {
  {
    cAUTOLOCK hold(&statusLock, "TForm2::statusText");
    statusText = text;
  }
  if (Handle()) PostMessageW(Handle(), kProgressMessage, 0, 0);
}

bool TForm2::HandleMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_CLOSE:
      if (!workflowRunning) return false;
      // The running step finishes (a file it writes is never left half
      // written); the steps after it are skipped, then the window closes.
      closeRequested = true;
      stopRequested = true;
      Progress("Closing after the running step ...");
      result = 0;
      return true;
    case kWorkflowEndedMessage:
      EndWorkflow();
      result = 0;
      return true;
    case kProgressMessage: {
      AnsiString text;
      {
        cAUTOLOCK hold(&statusLock, "TForm2::statusText");
        text = statusText;
      }
      StatusBar1.SetText(text);
      result = 0;
      return true;
    }
  }
  return false;
}
