#pragma once
// One workflow at a time on a computer. Two runs at once (a scheduler's
// retry, a double start, the window open while a fleet tool starts /run)
// would unpack into the same folders and save the same parameter file from
// the same load. A named mutex in the machine-wide namespace, so a console
// user and a remote-desktop user share it, is held for the whole workflow.
//
// A mutex belongs to the thread that took it: take and release the guard on
// the same thread.
#include <windows.h>

#include <string>

#include "text/ansi_string.h"

// The mutex's name on a store's computer; "Global\" reaches every session (XP included).
inline constexpr wchar_t kWorkflowGuardName[] = L"Global\\RondexInstall.Workflow";

enum class eGUARDRESULT {
  kHeld,    // this run has the guard
  kBusy,    // another run holds it: nothing may be done
  kFailed,  // the guard could not be had at all (error says why): nothing may be done either
};

class cWORKFLOWGUARD {
 public:
  // The name from the system-call table when a test set one, else kWorkflowGuardName.
  cWORKFLOWGUARD();
  ~cWORKFLOWGUARD() { Release(); }
  cWORKFLOWGUARD(const cWORKFLOWGUARD&) = delete;
  cWORKFLOWGUARD& operator=(const cWORKFLOWGUARD&) = delete;

  // Takes the guard without waiting. A run that died holding it left it
  // abandoned: that counts as free, and Abandoned() says so afterwards.
  eGUARDRESULT Acquire();
  void Release();
  bool Held() const { return mutex != nullptr; }
  bool Abandoned() const { return abandoned; }
  // Why kFailed, in one line.
  const AnsiString& Error() const { return error; }

 private:
  std::wstring name;
  HANDLE mutex = nullptr;
  bool abandoned = false;
  AnsiString error;
};

// The logbook's line when the guard was left by a run that died holding it.
inline constexpr char kAbandonedGuardText[] =
    "A Rondex install ended without letting go of the workflow guard; it counts as free";

// The one line a second workflow shows, in a box or on standard output.
inline constexpr char kAnotherRunText[] =
    "Another Rondex install is running a workflow on this computer. Nothing was done.";
