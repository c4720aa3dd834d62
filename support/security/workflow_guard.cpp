#include "support/security/workflow_guard.h"

#include "platform/system_calls.h"
#include "support/security/admin_only_acl.h"
#include "support/diagnostics/system_texts.h"
#include "platform/scoped_win.h"

namespace {

// SYSTEM and the administrators may do anything with the mutex; every other
// signed-in user may only wait for it and release it, so a copy of the tool
// started without elevation still takes part, and nobody else can change its
// access list or take it over by making it first with an open one.
constexpr wchar_t kGuardSddl[] = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;AU)";

}  // namespace

cWORKFLOWGUARD::cWORKFLOWGUARD()
    : name(SysCalls().workflowGuardName.empty() ? std::wstring(kWorkflowGuardName) : SysCalls().workflowGuardName) {}

eGUARDRESULT cWORKFLOWGUARD::Acquire() {
  if (mutex) return eGUARDRESULT::kHeld;
  abandoned = false;
  error.clear();
  cSDDLDESCRIPTOR sd(kGuardSddl);
  HANDLE h = CreateMutexW(sd.Attributes(), FALSE, name.c_str());
  if (!h && GetLastError() == ERROR_ACCESS_DENIED)
    h = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
  if (!h) {
    const DWORD code = GetLastError();
    // The mutex lives only while a run holds a handle to it: one that this
    // user may not even open is another user's run at work.
    if (code == ERROR_ACCESS_DENIED) return eGUARDRESULT::kBusy;
    error = "The workflow guard cannot be had: " + SystemErrorText(static_cast<int>(code));
    return eGUARDRESULT::kFailed;
  }
  cSCOPEDHANDLE opened(h);
  switch (WaitForSingleObject(h, 0)) {
    case WAIT_ABANDONED:
      abandoned = true;
      [[fallthrough]];
    case WAIT_OBJECT_0:
      mutex = opened.Release();
      return eGUARDRESULT::kHeld;
    case WAIT_TIMEOUT:
      return eGUARDRESULT::kBusy;
    default: {
      const DWORD code = GetLastError();
      error = "The workflow guard cannot be had: " + SystemErrorText(static_cast<int>(code));
      return eGUARDRESULT::kFailed;
    }
  }
}

void cWORKFLOWGUARD::Release() {
  if (!mutex) return;
  ReleaseMutex(mutex);
  { cAUTOHANDLE held(&mutex); }
  mutex = nullptr;
}
