/*
 * Adds a full-control, inheritable entry for the world SID to one folder's access list, and
 * refuses Windows' own folders. One handle is used for three things: resolving the folder's real
 * path, testing that path against cSYSTEMFOLDERS, and reading and rewriting the folder's list.
 * Each failure returns kFailed with the Windows code, plus the resolved path once it is known.
 */
#include "support/security/everyone_grant.h"

#include <aclapi.h>

#include "support/security/admin_only_acl.h"
#include "support/process/run_exe.h"

namespace {

// Builds the world SID from its single subauthority. value stays null when that fails and is freed
// on destruction, so the object must outlive every use of ptstrName.
struct cWORLDSID {
  PSID value = nullptr;
  cWORLDSID() {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &value)) value = nullptr;
  }
  ~cWORLDSID() {
    if (value) FreeSid(value);
  }
};

sGRANT Failed(DWORD error, std::wstring resolved = L"") { return {eGRANT::kFailed, error, std::move(resolved)}; }

}  // namespace

sGRANT GrantEveryoneFullControl(const std::wstring& folder, const cSYSTEMFOLDERS& systemFolders) {
  const std::wstring full = FullPathOf(folder);
  if (full.empty()) return Failed(GetLastError());
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder, and without
  // FILE_FLAG_OPEN_REPARSE_POINT a link is followed to its target.
  HANDLE h = CreateFileW(full.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
  cAUTOHANDLE owner(&h);
  const std::wstring resolved = ResolvedFolderPath(h, full);
  if (resolved.empty()) return Failed(GetLastError());
  if (systemFolders.Holds(resolved)) return {eGRANT::kSystemFolder, ERROR_SUCCESS, resolved};

  // current points into the block GetSecurityInfo returns in descriptor, so descriptor must stay
  // alive until SetEntriesInAclW has read it.
  PACL current = nullptr;
  cLOCALMEMORY<PSECURITY_DESCRIPTOR> descriptor;
  DWORD code = GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current, nullptr,
                               &descriptor.value);
  if (code != ERROR_SUCCESS) return Failed(code, resolved);
  const cWORLDSID everyone;
  if (!everyone.value) return Failed(GetLastError(), resolved);
  EXPLICIT_ACCESSW entry = {};
  entry.grfAccessPermissions = FILE_ALL_ACCESS;
  // SET_ACCESS, as /grant:r: Everyone's own earlier entries give way to this one.
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = static_cast<LPWSTR>(everyone.value);
  cLOCALMEMORY<PACL> updated;
  // SetEntriesInAclW builds a new list from current plus the entry and leaves current untouched;
  // only SetSecurityInfo writes the result to the folder.
  code = SetEntriesInAclW(1, &entry, current, &updated.value);
  if (code != ERROR_SUCCESS) return Failed(code, resolved);
  code = SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, updated.value, nullptr);
  if (code != ERROR_SUCCESS) return Failed(code, resolved);
  return {eGRANT::kGranted, ERROR_SUCCESS, resolved};
}
