#include "support/security/workflow_guard.h"

#include "platform/scoped_win.h"
#include "platform/system_calls.h"
#include "support/diagnostics/system_texts.h"
#include "support/security/admin_only_acl.h"
#include "text/text_convert.h"

namespace {

// SYSTEM and the administrators alone; the owner is the Administrators
// group, which an elevated administrator's and SYSTEM's tokens may give and
// nobody else's, so a name that an ordinary user made first shows its maker.
constexpr wchar_t kGuardSddl[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

}  // namespace

cWORKFLOWGUARD::cWORKFLOWGUARD()
    : name(SysCalls().workflowGuardName.empty() ? std::wstring(kWorkflowGuardName) : SysCalls().workflowGuardName) {}

HANDLE cWORKFLOWGUARD::OpenMutex(DWORD& code) {
  cSDDLDESCRIPTOR sd(kGuardSddl);
  DWORD nsError = ERROR_SUCCESS;
  ns = SysCalls().guard.openNamespace(kGuardNamespace, sd.Attributes(), nsError);
  std::wstring full;
  if (ns) {
    full = std::wstring(kGuardNamespace) + L"\\" + name;
    where = "in the administrators' private namespace (" + WideToAnsi(full) + ")";
  } else if (nsError == ERROR_PROC_NOT_FOUND) {
    full = L"Global\\" + name;
    where = "as " + WideToAnsi(full) + " (this Windows has no private namespaces)";
  } else {
    // One that cannot be had is no reason to fall back to a name any user
    // may make first.
    code = nsError;
    where = "in the administrators' private namespace (" + WideToAnsi(kGuardNamespace) + ")";
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  cSCOPEDHANDLE made(SysCalls().guard.createMutex(sd.Attributes(), full.c_str()));
  code = GetLastError();
  if (made.Valid() && code == ERROR_ALREADY_EXISTS && !ns) {
    // Made by another before this run: in "Global\" that may be anybody.
    AnsiString problem;
    if (!OnlyAdministratorsCanOpenObject(made.Get(), WideToAnsi(full), problem)) {
      error = "The workflow guard " + problem + "; nothing was done. A program of theirs may be holding it: " +
              "sign them off or restart the computer";
      code = ERROR_INVALID_OWNER;
      return nullptr;
    }
  }
  return made.Release();
}

eGUARDRESULT cWORKFLOWGUARD::Acquire() {
  if (mutex) return eGUARDRESULT::kHeld;
  abandoned = false;
  error.clear();
  DWORD code = ERROR_SUCCESS;
  HANDLE h = OpenMutex(code);
  if (!h) {
    const bool foreign = !error.empty();
    if (ns) SysCalls().guard.closeNamespace(ns);
    ns = nullptr;
    if (foreign) return eGUARDRESULT::kForeign;
    // Denied, or an owner its token may not give: no elevated administrator.
    // An administrator denied a name that is there was shut out by its maker.
    if (code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_OWNER) {
      if (!SysCalls().isAdmin()) {
        error = AnsiString(kMustBeAdminText) + "the workflow guard may not be opened (" +
                SystemErrorText(static_cast<int>(code)) + ")";
        return eGUARDRESULT::kNotAdmin;
      }
      error = "The workflow guard " + where + " was made so that the administrators may not open it; nothing was " +
              "done. A program of another user may be holding it: sign them off or restart the computer";
      return eGUARDRESULT::kForeign;
    }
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
      break;
    default:
      error = "The workflow guard cannot be had: " + SystemErrorText(static_cast<int>(GetLastError()));
      break;
  }
  opened.Reset();
  if (ns) SysCalls().guard.closeNamespace(ns);
  ns = nullptr;
  return error.empty() ? eGUARDRESULT::kBusy : eGUARDRESULT::kFailed;
}

void cWORKFLOWGUARD::Release() {
  if (mutex) {
    ReleaseMutex(mutex);
    { cAUTOHANDLE held(&mutex); }
    mutex = nullptr;
  }
  if (ns) SysCalls().guard.closeNamespace(ns);
  ns = nullptr;
}
