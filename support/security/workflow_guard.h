#pragma once
// One workflow at a time on a computer. Two runs at once (a scheduler's
// retry, a double start, the window open while a fleet tool starts /run)
// would unpack into the same folders and save the same parameter file from
// the same load. A named mutex that every session sees is held for the
// whole workflow.
//
// Only SYSTEM and the administrators may open it: whoever may wait on a
// mutex can take it, and so stop every run for as long as they like. On
// Vista and later it lives in a private namespace bounded by the
// Administrators group, where no other process can make or hold its name
// first; XP has none (nor has Wine 8), and there it lives in "Global\",
// where a name another made first is found and refused.
//
// A mutex belongs to the thread that took it: take and release the guard on
// the same thread.
#include <windows.h>

#include <string>

#include "text/ansi_string.h"

// The mutex's name on a store's computer, in its namespace.
inline constexpr wchar_t kWorkflowGuardName[] = L"RondexInstall.Workflow";
// The private namespace's name (its alias) and that of its boundary.
inline constexpr wchar_t kGuardNamespace[] = L"RondexInstall";

enum class eGUARDRESULT {
  kHeld,      // this run has the guard
  kBusy,      // another run holds it: nothing may be done
  kNotAdmin,  // this process may not open it: it runs without an administrator's rights
  kForeign,   // the name was made by someone who is no administrator, or lets others hold it (Error says who)
  kFailed,    // the guard could not be had at all (Error says why): nothing may be done either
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
  // Why kNotAdmin, kForeign or kFailed, in one line.
  const AnsiString& Error() const { return error; }
  // Where the guard was looked for, for the logbook: "in the administrators'
  // private namespace (RondexInstall\RondexInstall.Workflow)", or
  // "as Global\RondexInstall.Workflow (<why there is no private namespace>)".
  const AnsiString& Where() const { return where; }

 private:
  HANDLE OpenMutex(DWORD& code);

  std::wstring name;
  HANDLE ns = nullptr;  // the private namespace, while the mutex is held
  HANDLE mutex = nullptr;
  bool abandoned = false;
  AnsiString error, where;
};

// The logbook's line when the guard was left by a run that died holding it.
inline constexpr char kAbandonedGuardText[] =
    "A Rondex install ended without letting go of the workflow guard; it counts as free";

// The one line a second workflow shows, in a box or on standard output.
inline constexpr char kAnotherRunText[] =
    "Another Rondex install is running a workflow on this computer. Nothing was done.";

// The start of the line for a run that may not do what it was asked: its
// process is no elevated administrator's.
inline constexpr char kMustBeAdminText[] = "Rondex install must run as administrator: ";
