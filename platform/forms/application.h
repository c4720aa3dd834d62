#pragma once
// The application object of the form library: title, executable name,
// message loop with its terminate request, exception display and the modal
// message box. One per process, reached through Application().
#include <windows.h>

#include "text/ansi_string.h"

class TForm;

// Sent to a form by a thread that needs a message box shown by the form's
// thread; lParam points to the request. The asking thread waits until the
// request's event is set (AnswerBoxRequest), not until the message returns:
// the form may answer a request while its box is still on the screen (when
// Windows ends the session, say).
constexpr UINT kShowBoxMessage = WM_APP + 40;
struct sBOXREQUEST {
  const AnsiString* text;
  const AnsiString* caption;
  unsigned flags;
  int answer;
  HANDLE answered;  // manual-reset event, set once answer holds
};
// Gives the asking thread its answer; the request must not be touched afterwards.
void AnswerBoxRequest(sBOXREQUEST& request, int answer);

class TApplication {
 public:
  void Initialize();
  // Creates the form's window; the first form created is the main form.
  void CreateForm(TForm& form);

  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& title) { title_ = title; }
  // Full path of the running executable.
  AnsiString ExeName() const;

  HWND MainFormHandle() const { return mainForm_; }
  void SetMainFormHandle(HWND wnd) { mainForm_ = wnd; }

  // Posts the quit message; Terminated() turns true once a loop takes it.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // True once Terminate was asked for, whether or not a loop ran to take it.
  bool TerminateRequested() const { return terminateRequested_; }
  // Runs the message loop until the quit message arrives.
  void Run();
  // A modal box; asked for on a thread without windows of its own (see
  // SetThreadBoxOwner), it is shown by the owner's thread and this one waits for the answer.
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
  // The box of a request sent with kShowBoxMessage, shown on the calling (the
  // owner's) thread, and answered.
  void ShowRequestedBox(HWND owner, sBOXREQUEST& request);
  // A box owned by the window, shown on the calling thread.
  int ShowBox(HWND owner, const AnsiString& text, const AnsiString& caption, unsigned flags);
  // The window whose thread shows this thread's boxes (null: this thread shows its own).
  static void SetThreadBoxOwner(HWND owner);
  void ShowException(const AnsiString& message);

 private:
  bool Dispatch(MSG& msg);

  AnsiString title_;
  HWND mainForm_ = nullptr;
  bool terminated_ = false;
  bool terminateRequested_ = false;
};

TApplication& Application();
