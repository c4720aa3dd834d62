/*
 * Keeps the single application object, runs its message loop and shows message boxes. A thread
 * that registered an owner window with SetThreadBoxOwner does not show its boxes itself. Instead,
 * MessageBox sends the owner a kShowBoxMessage pointing at a request on the caller's stack. The
 * form's window procedure calls ShowRequestedBox on the owner's thread, and AnswerBoxRequest
 * stores the answer and sets the request's event, which the caller waits on.
 */
#include "platform/forms/application.h"
#include "platform/module_path.h"

#include <commctrl.h>

#include "platform/forms/controls.h"
#include "platform/system_calls.h"
#include "text/text_convert.h"
#include "platform/scoped_win.h"

TApplication& Application() {
  static TApplication app;
  return app;
}

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  // With no title set, the title is the executable's name without its extension, so a run of
  // tool.exe titles its boxes "tool".
  if (title_.empty()) {
    AnsiString name = ExtractFileName(ExeName());
    size_t dot = name.find_last_of('.');
    title_ = dot == AnsiString::npos ? name : name.substr(0, dot);
  }
}

void TApplication::CreateForm(TForm& form) {
  form.Create();
  // Only the first form created becomes the main form; later ones leave it unchanged.
  if (!mainForm_) mainForm_ = form.Handle();
}

AnsiString TApplication::ExeName() const { return RunningExePath(); }

void TApplication::Terminate() {
  terminateRequested_ = true;
  PostQuitMessage(0);
}

bool TApplication::Dispatch(MSG& msg) {
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return false;
  }
  // Only the main form gets dialog keys such as Tab between its controls.
  if (mainForm_ && IsDialogMessageW(mainForm_, &msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void TApplication::Run() {
  MSG msg;
  while (!terminated_) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // A GetMessageW error ends the loop without marking the application as terminated.
    if (got == -1) break;
    if (got == 0) {
      terminated_ = true;
      break;
    }
    Dispatch(msg);
  }
}

namespace {
thread_local HWND threadBoxOwner = nullptr;
}  // namespace

void TApplication::SetThreadBoxOwner(HWND owner) { threadBoxOwner = owner; }

int TApplication::ShowBox(HWND owner, const AnsiString& text, const AnsiString& caption, unsigned flags) {
  // When the system-call table has a messageBox, it answers in place of a real box.
  if (SysCalls().messageBox) return SysCalls().messageBox(text, caption, flags);
  return MessageBoxW(owner, AnsiToWide(text).c_str(), AnsiToWide(caption).c_str(), flags);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  // A worker's box is shown by the window's thread: a box belongs to the
  // thread that makes it, and only there is it modal to the window and in
  // order with the boxes before it.
  const HWND owner = threadBoxOwner;
  if (owner && GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) {
    // The request lives on this thread's stack, so this thread must keep waiting until the answer
    // comes or the owner window is gone.
    sBOXREQUEST request{&text, &caption, flags, 0, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    if (!request.answered) return 0;
    cAUTOHANDLE event(&request.answered);
    int answer = 0;
    if (SendNotifyMessageW(owner, kShowBoxMessage, 0, reinterpret_cast<LPARAM>(&request))) {
      // A person answers when they will; a window that went answers nothing.
      DWORD waited;
      // Checks every 250 ms whether the owner still exists. If the window went first, or the
      // message could not be sent, the answer is 0.
      while ((waited = WaitForSingleObject(request.answered, 250)) == WAIT_TIMEOUT && IsWindow(owner)) {
      }
      if (waited == WAIT_OBJECT_0) answer = request.answer;
    }
    return answer;
  }
  return ShowBox(owner ? owner : mainForm_, text, caption, flags);
}

void TApplication::ShowRequestedBox(HWND owner, sBOXREQUEST& request) {
  AnswerBoxRequest(request, ShowBox(owner, *request.text, *request.caption, request.flags));
}

void AnswerBoxRequest(sBOXREQUEST& request, int answer) {
  request.answer = answer;
  SetEvent(request.answered);
}

void TApplication::ShowException(const AnsiString& message) { MessageBox(message, title_, MB_OK | MB_ICONSTOP); }
