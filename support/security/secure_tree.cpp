/*
 * Walks a folder tree depth first and takes over each entry, opened without following links. For
 * each one it writes the protected admin-only list and then, when given, sets the Administrators
 * group as owner. MakeAdminOnlyTree builds that list once, reads the root's listing attributes and
 * starts SecureEntry at depth 0; the first link or failure stops the walk and sets problem.
 * cFOLDERLIST separately keeps a folder's earlier list and open handle so Restore can write the
 * list back through that same handle.
 */
#include "support/security/secure_tree.h"

#include <windows.h>

#include <aclapi.h>

#include "platform/scoped_win.h"
#include "support/diagnostics/system_texts.h"
#include "support/security/admin_only_acl.h"
#include "text/text_convert.h"

namespace {

// dacl points into descriptor's memory, so it is valid only while this object lives. It stays null
// when the text cannot be parsed or holds no list.
struct sADMINONLYLIST {
  cSDDLDESCRIPTOR descriptor{kAdminOnlyFolderSddl};
  PACL dacl = nullptr;
  sADMINONLYLIST() {
    BOOL present = FALSE, defaulted = FALSE;
    if (descriptor.Get()) GetSecurityDescriptorDacl(descriptor.Get(), &present, &dacl, &defaulted);
  }
};

AnsiString Cannot(const std::wstring& path, DWORD code) {
  return WideToAnsi(path) + " cannot be made changeable by administrators only: " +
         SystemErrorText(static_cast<int>(code));
}

// listed is the entry's attributes from its parent's listing, or INVALID_FILE_ATTRIBUTES when
// unknown. depth is 0 for the root and grows by one per level.
bool SecureEntry(const std::wstring& path, DWORD listed, const sADMINONLYLIST& list, PSID owner, int depth,
                 AnsiString& problem) {
  const AnsiString linkText = WideToAnsi(path) + " is a link (junction, symbolic link or mount point)";
  // Wine shows a Unix link to a folder as a reparse point in a listing only.
  if (listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_REPARSE_POINT)) {
    problem = linkText;
    return false;
  }
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so the attribute test below sees the link
  // rather than its target.
  HANDLE h = CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    problem = Cannot(path, GetLastError());
    return false;
  }
  cAUTOHANDLE handleOwner(&h);
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(h, &info)) {
    problem = Cannot(path, GetLastError());
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    problem = linkText;
    return false;
  }
  // The folder first: from here on nobody else may add, swap or change
  // anything in it while what it holds is taken over.
  DWORD code = SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, list.dacl, nullptr);
  // An administrator may give what it takes over to its group, no privilege needed.
  if (code == ERROR_SUCCESS && owner)
    code = SetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
  if (code != ERROR_SUCCESS) {
    problem = Cannot(path, code);
    return false;
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  // The check comes after the change, so a folder at depth 257 is itself taken over before the
  // walk stops there; its entries are not.
  if (depth > 256) {
    problem = WideToAnsi(path) + " cannot be made changeable by administrators only: it lies more than 256 folders deep";
    return false;
  }
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A search with no match at all counts as an empty folder.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    problem = Cannot(path, GetLastError());
    return false;
  }
  const cFINDHANDLE searchOwner(search);
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // The first entry that fails ends the walk with its own problem. Entries handled before it
    // keep their new list and owner.
    if (!SecureEntry(path + L"\\" + name, found.dwFileAttributes, list, owner, depth + 1, problem)) return false;
  } while (FindNextFileW(search, &found));
  return true;
}

}  // namespace

bool MakeAdminOnlyTree(const std::wstring& folder, AnsiString& problem) {
  problem.clear();
  const sADMINONLYLIST list;
  if (!list.dacl) {
    problem = Cannot(folder, ERROR_INVALID_SECURITY_DESCR);
    return false;
  }
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  // When this fails, administrators stays null and SecureEntry changes only the lists, not the
  // owners.
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                           &administrators);
  WIN32_FIND_DATAW found;
  // The folder's own listing gives the root the same kind of listed attributes its entries get
  // from their parent's search.
  HANDLE search = FindFirstFileW(folder.c_str(), &found);
  const DWORD listed = search == INVALID_HANDLE_VALUE ? INVALID_FILE_ATTRIBUTES : found.dwFileAttributes;
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  const bool done = SecureEntry(folder, listed, list, administrators, 0, problem);
  if (administrators) FreeSid(administrators);
  return done;
}

// The folder is opened without following a link and kept open, so Restore writes to this very
// object. When the open or the read fails, descriptor stays null and Read() is false.
cFOLDERLIST::cFOLDERLIST(const std::wstring& path) : folder(path) {
  handle = CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    descriptor = nullptr;
    dacl = nullptr;
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // Recorded so that Restore protects the list again only if it was protected before.
  if (GetSecurityDescriptorControl(descriptor, &control, &revision)) wasProtected = control & SE_DACL_PROTECTED;
}

// dacl points into descriptor, so freeing descriptor releases both.
cFOLDERLIST::~cFOLDERLIST() {
  if (descriptor) LocalFree(descriptor);
  cAUTOHANDLE owner(&handle);
}

bool cFOLDERLIST::Restore(AnsiString& problem) const {
  problem.clear();
  if (!descriptor) {
    problem = WideToAnsi(folder) + "'s own list cannot be put back: it could not be read";
    return false;
  }
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | (wasProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD code = SetSecurityInfo(handle, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  if (code == ERROR_SUCCESS) return true;
  problem = WideToAnsi(folder) + "'s own list cannot be put back: " + SystemErrorText(static_cast<int>(code));
  return false;
}
