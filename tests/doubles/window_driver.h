#pragma once
// Drives the installer's window from another process, as a technician would:
// finds it, reads and sets fields by their fixed control IDs, clicks buttons
// and reads and answers the message boxes in order.
#include <windows.h>

#include "text/ansi_string.h"

class cWINDOWDRIVER {
 public:
  explicit cWINDOWDRIVER(DWORD processId) : pid(processId) {}

  // The visible main window of the process; null when none came within the time.
  HWND WaitForMainWindow(DWORD timeoutMs);
  HWND Control(int id) const;
  AnsiString Text(int id) const;
  void SetText(int id, const AnsiString& text) const;
  void Click(int id) const;
  // The text of the next message box of the process; false when none came.
  bool WaitForMessageBox(AnsiString& text, DWORD timeoutMs);
  // Whether a message box of the process exists, shown or still being made.
  bool BoxExists() const;
  // The caption of the message box found last.
  AnsiString BoxCaption() const;
  // Closes the message box found last with the given button (IDOK, IDYES, ...).
  void Answer(int button);
  // Saves the window, as the screen shows it, as a PNG file.
  bool Screenshot(const AnsiString& pngPath) const;

 private:
  DWORD pid;
  HWND main = nullptr;
  HWND box = nullptr;
};

// Asks a window for WM_NULL from a thread of its own, again and again, and
// keeps how long its thread took to answer: a window whose thread is busy
// answers late, a hung one not within the limit.
class cRESPONSIVENESSPROBE {
 public:
  cRESPONSIVENESSPROBE(HWND window, DWORD limitMs, DWORD periodMs = 20);
  // Stops sampling (at most one limit later).
  ~cRESPONSIVENESSPROBE();
  cRESPONSIVENESSPROBE(const cRESPONSIVENESSPROBE&) = delete;
  cRESPONSIVENESSPROBE& operator=(const cRESPONSIVENESSPROBE&) = delete;

  void Stop();
  int Samples() const { return samples; }
  // Samples not answered within the limit (the window's thread hung or the window went).
  int Unanswered() const { return unanswered; }
  DWORD LongestMs() const { return longest; }

 private:
  static DWORD WINAPI Main(void* self);
  HWND window;
  DWORD limitMs, periodMs;
  HANDLE stopEvent;
  HANDLE thread = nullptr;
  volatile LONG samples = 0, unanswered = 0;
  volatile DWORD longest = 0;
};
