// The workflows of the table, their run on the worker thread, and what the
// window shows and refuses while one runs.
#include "app/form2.h"

#include <exception>

#include "app/control_ids.h"
#include "environment/idriver_srv.h"
#include "environment/settings/env_constants.h"
#include "platform/forms/application.h"
#include "platform/system_calls.h"
#include "support/basics/auto_lock.h"
#include "support/diagnostics/logbook.h"
#include "support/diagnostics/message_box.h"
#include "text/text_convert.h"

namespace {
// Posted by the worker when its workflow has ended.
constexpr UINT kWorkflowEndedMessage = WM_APP + 41;
// Posted when the status text has changed.
constexpr UINT kProgressMessage = WM_APP + 42;

// The offer at a workflow's click when the tool runs without an
// administrator's rights; filled with the button's caption.
constexpr char kNotAdminQuestion[] =
    "The steps of \"%s\" need an administrator, and Rondex install runs without one.\r\n"
    "Restart as Administrator?\r\nYES restart, NO run nothing\r\n(Please wait up to 60 seconds for restart)";

// Posts the end of the workflow to the window however the worker's job ends,
// an exception past every catch included: the window must never believe a
// workflow runs for ever.
class cPOSTEND {
 public:
  explicit cPOSTEND(HWND window) : window(window) {}
  ~cPOSTEND() { PostMessageW(window, kWorkflowEndedMessage, 0, 0); }
  cPOSTEND(const cPOSTEND&) = delete;
  cPOSTEND& operator=(const cPOSTEND&) = delete;

 private:
  HWND window;
};

// The shutdown-block reason exists from Vista on; XP has neither call, and
// there a refused end of the session is all Windows is told.
using ShutdownBlockReasonCreateFn = BOOL(WINAPI*)(HWND, LPCWSTR);
using ShutdownBlockReasonDestroyFn = BOOL(WINAPI*)(HWND);

template <typename F>
F User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

BOOL CALLBACK TakeBox(HWND wnd, LPARAM out) {
  wchar_t cls[16] = {0};
  GetClassNameW(wnd, cls, 16);
  if (std::wstring(cls) != L"#32770" || !IsWindowVisible(wnd)) return TRUE;
  *reinterpret_cast<HWND*>(out) = wnd;
  return FALSE;
}
}  // namespace

sWORKFLOWFIELDS TForm2::FieldsOfWindow() const {
  // No checksum field: the window checks the archive against the file beside it.
  return {TrimText(Edit1.Text()), TrimText(EditKat.Text()), TrimText(EditIP.Text()), ""};
}

void TForm2::ButtonMaClick() { StartWorkflowOf(IDC_BUTTONMA); }
void TForm2::ButtonFraPreClick() { StartWorkflowOf(IDC_BUTTONFRAPRE); }
void TForm2::ButtonFreSetupClick() { StartWorkflowOf(IDC_BUTTONFRESETUP); }
void TForm2::Button1Click() { StartWorkflowOf(IDC_BUTTON1); }

void TForm2::StartWorkflowOf(int controlId) {
  if (const sWORKFLOW* workflow = WorkflowOfButton(controlId)) StartWorkflow(*workflow);
}

bool TForm2::RunStep(const sWORKFLOWSTEP& step) {
  if (stopRequested) {
    SkipStep(step.name);
    return false;
  }
  sSTEPRECORD done;
  done.name = step.name;
  {
    cAUTOLOCK hold(&statusLock, "TForm2::statusText");
    runningStep = step.name;
  }
  eSTEPOUTCOME outcome = eSTEPOUTCOME::kOk;
  const DWORD started = SysCalls().tickCount();
  cSHOWNTEXTS shown;
  stepChanged = false;
  stepDiff.clear();
  try {
    if (!step.run(*this)) outcome = eSTEPOUTCOME::kFailed;
  } catch (...) {
    done.outcome = eSTEPOUTCOME::kFailed;
    done.ms = SysCalls().tickCount() - started;
    done.texts = std::move(shown.texts);
    done.changed = stepChanged;
    done.diff = std::move(stepDiff);
    record.steps.push_back(done);
    throw;
  }
  done.texts = std::move(shown.texts);
  done.changed = stepChanged;
  done.diff = std::move(stepDiff);
  done.outcome = outcome;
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

const sWORKFLOWRECORD& TForm2::RunWorkflow(const sWORKFLOW& workflow) {
  record = sWORKFLOWRECORD{workflow.caption, {}};
  plannedParameters.reset();
  // An exception ends the workflow where it happened and is shown, as the
  // form library shows what escapes a click.
  try {
    bool previousOk = true;
    for (const sWORKFLOWSTEP& step : workflow.steps) {
      if (step.rule == eSTEPRULE::kAfterSuccess && !previousOk) {
        SkipStep(step.name);
        continue;
      }
      previousOk = RunStep(step);
    }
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

void TForm2::StartWorkflow(const sWORKFLOW& workflow) {
  if (workflowRunning) return;
  worker.Join();  // the previous workflow's thread, ended already
  // Without an administrator's rights every step would end on "access
  // denied", one after the other: the restart is offered before any runs.
  if (!Env().IsAdmin) {
    Env().RestartAsAdministrator(StrFormat(kNotAdminQuestion, workflow.caption), "StartWorkflow",
                                 kLineRestartForWorkflow);
    return;
  }
  const eGUARDRESULT taken = guard.Acquire();
  if (taken != eGUARDRESULT::kHeld) {
    const AnsiString text = taken == eGUARDRESULT::kBusy ? AnsiString(kAnotherRunText) : guard.Error();
    WriteLog(text);
    ShowMessageBox(text, kStepMessageFlags);
    return;
  }
  WriteLog("Workflow guard held " + guard.Where());
  if (guard.Abandoned()) WriteLog(kAbandonedGuardText);
  Fields = FieldsOfWindow();
  workflowRunning = true;
  stopRequested = false;
  sessionEnding = false;
  focusBefore = GetFocus();
  EnableRunButtons(false);
  const HWND window = Handle();
  const bool started = worker.Start([this, &workflow, window] {
    cPOSTEND end(window);
    TApplication::SetThreadBoxOwner(window);
    RunWorkflow(workflow);
    TApplication::SetThreadBoxOwner(nullptr);
  });
  if (!started) {
    // No thread to be had: the workflow runs here, as a click always did.
    RunWorkflow(workflow);
    EndWorkflow();
  }
}

void TForm2::EndWorkflow() {
  if (!workflowRunning) return;
  worker.Join();
  workflowRunning = false;
  guard.Release();
  if (shutdownBlocked) {
    if (auto destroy = User32Function<ShutdownBlockReasonDestroyFn>("ShutdownBlockReasonDestroy")) destroy(Handle());
    shutdownBlocked = false;
  }
  EnableRunButtons(true);
  // The button that started the workflow lost its focus when it was disabled.
  if (focusBefore && IsWindow(focusBefore) && IsChild(Handle(), focusBefore)) SetFocus(focusBefore);
  focusBefore = nullptr;
  {
    cAUTOLOCK hold(&statusLock, "TForm2::statusText");
    statusText.clear();
    runningStep.clear();
  }
  StatusBar1.SetText("");
  if (closeRequested) {
    closeRequested = false;
    Close();
  }
}

void TForm2::EnableRunButtons(bool enabled) {
  for (const sWORKFLOW& workflow : Workflows())
    if (workflow.HasButton()) EnableWindow((this->*workflow.button).Handle(), enabled ? TRUE : FALSE);
  EnableWindow(Button2.Handle(), enabled ? TRUE : FALSE);
}

void TForm2::Progress(const AnsiString& text) {
  {
    cAUTOLOCK hold(&statusLock, "TForm2::statusText");
    statusText = text;
  }
  if (Handle()) PostMessageW(Handle(), kProgressMessage, 0, 0);
}

LRESULT TForm2::QueryEndSession() {
  if (!workflowRunning) return TRUE;
  // Nobody is left to answer a box, and the one open now would hold the
  // window's thread while the session ends: from here on the worker's texts
  // are kept without being shown, and the running step finishes.
  sessionEnding = true;
  stopRequested = true;
  CloseOpenBox();
  AnsiString step;
  {
    cAUTOLOCK hold(&statusLock, "TForm2::statusText");
    step = runningStep;
  }
  const std::wstring reason = L"Preparing the store: " + AnsiToWide(step);
  if (auto create = User32Function<ShutdownBlockReasonCreateFn>("ShutdownBlockReasonCreate"))
    shutdownBlocked = create(Handle(), reason.c_str()) != FALSE;
  WriteLog("Windows asks to end the session during " + step + "; the running step finishes first");
  return FALSE;
}

void TForm2::EndSession(bool ending) {
  if (!workflowRunning) return;
  if (!ending) {
    // The end was called off: boxes are shown again; the steps skipped stay skipped.
    sessionEnding = false;
    return;
  }
  sessionEnding = true;
  stopRequested = true;
  CloseOpenBox();
  // Windows ends the process once this returns: the step finishes, the rest
  // is skipped and the summary line is written first.
  EndWorkflow();
}

void TForm2::ShowWorkersBox(sBOXREQUEST& request) {
  if (sessionEnding) {
    AnswerBoxRequest(request, IDOK);
    return;
  }
  // The box shows copies: the request may be answered, and gone, before the box is.
  const AnsiString text = *request.text, caption = *request.caption;
  const unsigned serial = ++boxSerial;
  pendingBox = &request;
  pendingSerial = serial;
  ++boxesOpen;
  const int answer = Application().ShowBox(Handle(), text, caption, request.flags);
  --boxesOpen;
  if (pendingBox && pendingSerial == serial) {
    pendingBox = nullptr;
    AnswerBoxRequest(request, answer);
  }
}

void TForm2::CloseOpenBox() {
  // The worker goes on at once; the box on the screen goes when this thread returns to it.
  if (pendingBox) {
    AnswerBoxRequest(*pendingBox, IDOK);
    pendingBox = nullptr;
  }
  if (boxesOpen == 0) return;
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), TakeBox, reinterpret_cast<LPARAM>(&box));
  if (box) SendMessageW(box, WM_COMMAND, IDOK, 0);
}

bool TForm2::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      // While a workflow runs nothing acts but closing, however a command
      // arrives: a click, a WM_COMMAND or a BM_CLICK sent to a disabled
      // button (accessibility and automation tools send both).
      if (workflowRunning && (HIWORD(wp) == 0 || HIWORD(wp) == 1) && LOWORD(wp) != IDM_EXIT1) {
        result = 0;
        return true;
      }
      return false;
    case WM_CLOSE:
      if (!workflowRunning) return false;
      // The running step finishes (a file it writes is never left half
      // written); the steps after it are skipped, then the window closes.
      closeRequested = true;
      stopRequested = true;
      Progress("Closing after the running step ...");
      result = 0;
      return true;
    case WM_QUERYENDSESSION:
      result = QueryEndSession();
      return true;
    case WM_ENDSESSION:
      EndSession(wp != FALSE);
      result = 0;
      return true;
    case kShowBoxMessage:
      ShowWorkersBox(*reinterpret_cast<sBOXREQUEST*>(lp));
      result = 1;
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
