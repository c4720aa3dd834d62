#include "platform/local_administrators.h"

#include <lm.h>

#include "platform/scoped_win.h"
#include "platform/system_library.h"

namespace {

// The group's name in the system's language ("Administrators",
// "Διαχειριστές", ...), from its fixed SID.
bool AdministratorsName(wchar_t (&name)[256]) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID group = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &group))
    return false;
  wchar_t domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  const bool found = LookupAccountSidW(nullptr, group, name, &nameSize, domain, &domainSize, &use) != FALSE;
  FreeSid(group);
  return found;
}

}  // namespace

bool IsLocalAdministrator(PSID account) {
  if (!account || !IsValidSid(account)) return false;
  // netapi32 is not one of Windows' known DLLs: bound from the system folder.
  static const cSYSTEMLIBRARY netapi(L"netapi32.dll");
  const auto getMembers = netapi.Function<decltype(&::NetLocalGroupGetMembers)>("NetLocalGroupGetMembers");
  const auto freeBuffer = netapi.Function<decltype(&::NetApiBufferFree)>("NetApiBufferFree");
  wchar_t group[256];
  if (!getMembers || !freeBuffer || !AdministratorsName(group)) return false;
  bool member = false;
  DWORD_PTR resume = 0;
  NET_API_STATUS status;
  // A computer has a handful of administrators; the bound keeps a server
  // that keeps answering "more" from holding the step.
  for (int page = 0; page < 64 && !member; ++page) {
    BYTE* buffer = nullptr;
    DWORD read = 0, total = 0;
    status = getMembers(nullptr, group, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume);
    if (status != NERR_Success && status != ERROR_MORE_DATA) return false;
    const auto* members = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_0*>(buffer);
    for (DWORD i = 0; i < read && !member; ++i) member = members[i].lgrmi0_sid && EqualSid(members[i].lgrmi0_sid, account);
    if (buffer) freeBuffer(buffer);
    if (status != ERROR_MORE_DATA) break;
  }
  return member;
}
