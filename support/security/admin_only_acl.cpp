#include "support/security/admin_only_acl.h"

#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <vector>

#include "platform/system_calls.h"
#include "support/process/run_exe.h"
#include "support/diagnostics/system_texts.h"
#include "text/text_convert.h"

cSDDLDESCRIPTOR::cSDDLDESCRIPTOR(const wchar_t* sddl) {
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
    descriptor = nullptr;
  attributes = {sizeof attributes, descriptor, FALSE};
}

cSDDLDESCRIPTOR::~cSDDLDESCRIPTOR() {
  if (descriptor) LocalFree(descriptor);
}

namespace {

struct cSTRINGSID : cLOCALMEMORY<PSID> {
  explicit cSTRINGSID(const wchar_t* text) {
    if (!ConvertStringSidToSidW(text, &value)) value = nullptr;
  }
};

// The user this thread acts for, from its token (the process's when it
// impersonates nobody).
std::vector<BYTE> CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return {};
  cAUTOHANDLE owner(&token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Who may own and change what the administrators run: SYSTEM, the
// administrators (the group, and each account that is a member: on XP a
// folder an administrator made is owned by that account), TrustedInstaller
// (Windows' own files), and the current user when it is an administrator.
class cTRUSTED {
 public:
  cTRUSTED() {
    BOOL member = FALSE;
    if (admins.value && CheckTokenMembership(nullptr, admins.value, &member) && member) user = CurrentUserSid();
  }
  bool Has(PSID sid) const {
    if (system.value && EqualSid(sid, system.value)) return true;
    if (admins.value && EqualSid(sid, admins.value)) return true;
    if (installer.value && EqualSid(sid, installer.value)) return true;
    if (!user.empty() && EqualSid(sid, const_cast<BYTE*>(user.data()))) return true;
    // Asked once per account: a tree holds the same few many times over.
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    std::vector<BYTE> key(bytes, bytes + GetLengthSid(sid));
    const auto known = administrators.find(key);
    if (known != administrators.end()) return known->second;
    const bool admin = SysCalls().isAdministratorAccount && SysCalls().isAdministratorAccount(sid);
    administrators.emplace(std::move(key), admin);
    return admin;
  }

 private:
  cSTRINGSID system{L"S-1-5-18"};
  cSTRINGSID admins{L"S-1-5-32-544"};
  cSTRINGSID installer{L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
  std::vector<BYTE> user;
  mutable std::map<std::vector<BYTE>, bool> administrators;
};

// "DOMAIN\name" of an account, its bare name, or the SID's text when it has none.
AnsiString AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use) && name[0])
    return WideToAnsi(domainSize && domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name));
  cLOCALMEMORY<LPWSTR> text;
  if (ConvertSidToStringSidW(sid, &text.value)) return WideToAnsi(text.value);
  return "an unknown account";
}

// The rights among mask that let the holder change the object; "" when none.
AnsiString ChangeRights(ACCESS_MASK mask, bool folder) {
  if (mask & (GENERIC_ALL | MAXIMUM_ALLOWED)) mask |= FILE_ALL_ACCESS;
  if (mask & GENERIC_WRITE) mask |= FILE_GENERIC_WRITE;
  struct sRIGHT {
    ACCESS_MASK bits;
    const char* name;
  };
  // Deleting a child means something only for a folder: for a file the bit is unused.
  const sRIGHT rights[] = {
      {FILE_WRITE_DATA, "write"},
      {FILE_APPEND_DATA, "append"},
      {FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA, "attributes"},
      {DELETE, "delete"},
      {folder ? static_cast<ACCESS_MASK>(FILE_DELETE_CHILD) : 0, "delete children"},
      {WRITE_DAC, "change permissions"},
      {WRITE_OWNER, "take ownership"},
  };
  AnsiString text;
  for (const sRIGHT& right : rights)
    if (mask & right.bits) text += (text.empty() ? "" : ", ") + AnsiString(right.name);
  return text;
}

}  // namespace

namespace {

// Any right at all, for what must stay closed to others (a folder of dumps,
// the run guard, which whoever may wait for can hold): the change rights
// when there are any, else whether it is reading or another right.
AnsiString AnyRights(ACCESS_MASK mask, bool folder) {
  const AnsiString change = ChangeRights(mask, folder);
  if (!change.empty() || mask == 0) return change;
  if (mask & (GENERIC_READ | FILE_READ_DATA | FILE_READ_EA)) return "read";
  return StrFormat("access 0x%08lX", static_cast<unsigned long>(mask));
}

// The rights a mutex's entry gives, named: whoever may wait can hold it.
AnsiString MutexRights(ACCESS_MASK mask) {
  if (mask & GENERIC_ALL) mask |= MUTEX_ALL_ACCESS;
  if (mask & GENERIC_EXECUTE) mask |= SYNCHRONIZE;
  if (mask & GENERIC_WRITE) mask |= MUTEX_MODIFY_STATE;
  if (mask & GENERIC_READ) mask |= READ_CONTROL;
  if ((mask & MUTEX_ALL_ACCESS) == MUTEX_ALL_ACCESS) return "full control";
  struct sRIGHT {
    ACCESS_MASK bits;
    const char* name;
  };
  const sRIGHT rights[] = {{SYNCHRONIZE, "wait"},       {MUTEX_MODIFY_STATE, "release"},
                           {READ_CONTROL, "read"},      {DELETE, "delete"},
                           {WRITE_DAC, "change permissions"}, {WRITE_OWNER, "take ownership"}};
  AnsiString text;
  for (const sRIGHT& right : rights)
    if (mask & right.bits) text += (text.empty() ? "" : ", ") + AnsiString(right.name);
  return text.empty() && mask ? StrFormat("access 0x%08lX", static_cast<unsigned long>(mask)) : text;
}

// Adds to others who, besides the trusted, hold rights on the object whose
// owner and list are given.
void FindOthers(PSID owner, PACL dacl, eREACH reach, bool folder, const cTRUSTED& trusted,
                std::vector<AnsiString>& others) {
  const auto rightsOf = [&](ACCESS_MASK mask) {
    switch (reach) {
      case eREACH::kChange:
        return ChangeRights(mask, folder);
      case eREACH::kOpen:
        return AnyRights(mask, folder);
      case eREACH::kMutex:
        break;
    }
    return MutexRights(mask);
  };
  // The owner may always change the access list, whatever it says.
  if (!owner || !trusted.Has(owner)) others.push_back((owner ? AccountName(owner) : "nobody") + ": owner");
  if (!dacl) {
    // No list at all lets everyone do everything.
    others.push_back("Everyone: " + rightsOf(GENERIC_ALL));
    return;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
    // An inherit-only entry (CREATOR OWNER's, say) is for what will be made
    // below, not for this object. A deny entry can only take rights away.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (trusted.Has(sid)) continue;
    const AnsiString rights = rightsOf(allowed->Mask);
    if (!rights.empty()) others.push_back(AccountName(sid) + ": " + rights);
  }
}

// The same for a file or folder whose security the handle reads; false with
// the problem when it cannot be read.
bool FindOthers(HANDLE h, const AnsiString& name, eREACH reach, bool folder, const cTRUSTED& trusted,
                std::vector<AnsiString>& others, AnsiString& problem) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  cLOCALMEMORY<PSECURITY_DESCRIPTOR> descriptor;
  const DWORD code = SysCalls().fileSecurity(h, &owner, &dacl, &descriptor.value);
  if (code != ERROR_SUCCESS) {
    problem = name + " cannot be checked: " + SystemErrorText(static_cast<int>(code));
    return false;
  }
  FindOthers(owner, dacl, reach, folder, trusted, others);
  return true;
}

AnsiString Listed(const std::vector<AnsiString>& others) {
  AnsiString text;
  for (size_t i = 0; i < others.size(); ++i) text += (i ? "; " : "") + others[i];
  return text;
}

HANDLE OpenForSecurity(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// "C:\" of "C:\php8"; "" when Windows cannot tell.
std::wstring VolumeRoot(const std::wstring& path) {
  wchar_t root[MAX_PATH + 1] = {0};
  if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1)) return L"";
  return root;
}

AnsiString LinkProblem(const AnsiString& name) { return name + " is a link (junction, symbolic link or mount point)"; }

// One entry, its attributes known (from its folder's listing, or read here),
// checked by a handle opened on the entry itself.
eADMINONLY EntryState(const std::wstring& path, DWORD listed, eREACH reach, const cTRUSTED& trusted,
                      AnsiString& problem) {
  const AnsiString name = WideToAnsi(path);
  // Whoever can change a link (a junction a user made in C:\, say) can
  // point it elsewhere after any check of what it leads to. (Wine shows a
  // Unix link to a folder so in a listing, not through a handle.)
  if (listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_REPARSE_POINT)) {
    problem = LinkProblem(name);
    return eADMINONLY::kLink;
  }
  HANDLE entry = OpenForSecurity(path, FILE_FLAG_OPEN_REPARSE_POINT);
  cAUTOHANDLE entryOwner(&entry);
  BY_HANDLE_FILE_INFORMATION info = {};
  if (entry == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(entry, &info)) {
    problem = name + " cannot be checked: " + SystemErrorText(static_cast<int>(GetLastError()));
    if (entry == INVALID_HANDLE_VALUE) entry = nullptr;
    return eADMINONLY::kUnreadable;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    problem = LinkProblem(name);
    return eADMINONLY::kLink;
  }
  std::vector<AnsiString> others;
  if (!FindOthers(entry, name, reach, info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, trusted, others, problem))
    return eADMINONLY::kUnreadable;
  if (others.empty()) return eADMINONLY::kYes;
  problem = name + (reach == eREACH::kChange ? " can be changed" : " can be opened") +
            " by users who are not administrators (" + Listed(others) + ")";
  return eADMINONLY::kChangeable;
}

// A volume without access lists (FAT32, exFAT) lets everyone change
// everything on it, and no list can be set there to stop them.
bool KeepsNoPermissions(const std::wstring& path, AnsiString& problem) {
  const std::wstring root = VolumeRoot(path);
  DWORD flags = 0;
  std::wstring fileSystem;
  if (root.empty() || !SysCalls().volumeInformation(root, flags, fileSystem) || (flags & FILE_PERSISTENT_ACLS))
    return false;
  problem = WideToAnsi(root) + " keeps no permissions (" + WideToAnsi(fileSystem.empty() ? L"?" : fileSystem) + ")";
  return true;
}

// Folders before what they hold; stops at the first entry that is not kYes.
// Links are never entered; depth bounds what a path's length still allows.
eADMINONLY TreeState(const std::wstring& folder, const cTRUSTED& trusted, int depth, AnsiString& problem) {
  if (depth > 256) {
    problem = WideToAnsi(folder) + " cannot be checked: it lies more than 256 folders deep";
    return eADMINONLY::kUnreadable;
  }
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return eADMINONLY::kYes;
    problem = WideToAnsi(folder) + " cannot be checked: " + SystemErrorText(static_cast<int>(GetLastError()));
    return eADMINONLY::kUnreadable;
  }
  const cFINDHANDLE owner(h);
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    eADMINONLY state = EntryState(path, found.dwFileAttributes, eREACH::kChange, trusted, problem);
    if (state == eADMINONLY::kYes && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      state = TreeState(path, trusted, depth + 1, problem);
    if (state != eADMINONLY::kYes) return state;
  } while (FindNextFileW(h, &found));
  return eADMINONLY::kYes;
}

}  // namespace

eADMINONLY AdminOnlyState(const std::wstring& path, AnsiString& problem, eREACH reach) {
  problem.clear();
  if (KeepsNoPermissions(path, problem)) return eADMINONLY::kNoPermissions;
  const cTRUSTED trusted;
  return EntryState(path, GetFileAttributesW(path.c_str()), reach, trusted, problem);
}

eADMINONLY AdminOnlyTreeState(const std::wstring& folder, AnsiString& problem) {
  problem.clear();
  if (KeepsNoPermissions(folder, problem)) return eADMINONLY::kNoPermissions;
  const cTRUSTED trusted;
  const eADMINONLY state = EntryState(folder, GetFileAttributesW(folder.c_str()), eREACH::kChange, trusted, problem);
  return state == eADMINONLY::kYes ? TreeState(folder, trusted, 0, problem) : state;
}

bool OnlyAdministratorsCanChange(const std::wstring& path, AnsiString& problem) {
  return AdminOnlyState(path, problem) == eADMINONLY::kYes;
}

bool OnlyAdministratorsCanOpenObject(HANDLE object, const AnsiString& name, AnsiString& problem) {
  problem.clear();
  PSID owner = nullptr;
  PACL dacl = nullptr;
  cLOCALMEMORY<PSECURITY_DESCRIPTOR> descriptor;
  const DWORD code = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     &owner, nullptr, &dacl, nullptr, &descriptor.value);
  if (code != ERROR_SUCCESS) {
    problem = name + " cannot be checked: " + SystemErrorText(static_cast<int>(code));
    return false;
  }
  const cTRUSTED trusted;
  std::vector<AnsiString> others;
  FindOthers(owner, dacl, eREACH::kMutex, false, trusted, others);
  if (others.empty()) return true;
  problem = name + " can be held by users who are not administrators (" + Listed(others) + ")";
  return false;
}
