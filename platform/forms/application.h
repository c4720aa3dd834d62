#pragma once
// The application object of the form library: title, executable name,
// message loop with its terminate request, exception display and the modal
// message box. One per process, reached through Application().
#include <windows.h>

#include "support/ansi_string.h"

class TForm;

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
  // Runs the message loop until the quit message arrives.
  void Run();
  // Handles what is waiting in the queue without blocking.
  void ProcessMessages();

  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
  void ShowException(const AnsiString& message);

 private:
  bool Dispatch(MSG& msg);

  AnsiString title_;
  HWND mainForm_ = nullptr;
  bool terminated_ = false;
};

TApplication& Application();
