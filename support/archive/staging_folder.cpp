#include "support/archive/staging_folder.h"

#include <aclapi.h>

#include <vector>

#include "support/security/admin_only_acl.h"
#include "support/files/file_utils.h"
#include "platform/scoped_win.h"

namespace {

template <typename F>
bool ForEachEntry(const std::wstring& folder, F f) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  const cFINDHANDLE owner(h);
  bool ok = true;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") ok = f(name, found.dwFileAttributes) && ok;
  } while (ok && FindNextFileW(h, &found));
  return ok;
}

// NtSetInformationFile, which XP has (SetFileInformationByHandle came with
// Vista): the file or folder is deleted when its last handle closes.
using NtSetInformationFileFn = LONG(NTAPI*)(HANDLE file, void* ioStatus, void* info, ULONG length, int infoClass);
struct sIOSTATUS {
  void* status;
  ULONG_PTR information;
};
constexpr int kFileBasicInformation = 4, kFileDispositionInformation = 13;

NtSetInformationFileFn NtSetInformationFile() {
  static const auto set = reinterpret_cast<NtSetInformationFileFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
  return set;
}

bool DeleteByHandle(HANDLE h, DWORD attributes) {
  const NtSetInformationFileFn set = NtSetInformationFile();
  if (!set) return false;
  sIOSTATUS io = {};
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    // FILE_BASIC_INFORMATION: four times (0: unchanged) and the attributes.
    struct {
      LARGE_INTEGER times[4];
      ULONG attributes;
    } basic = {};
    basic.attributes = FILE_ATTRIBUTE_NORMAL;
    set(h, &io, &basic, sizeof basic, kFileBasicInformation);
  }
  BOOLEAN remove = TRUE;
  return set(h, &io, &remove, sizeof remove, kFileDispositionInformation) >= 0;
}

HANDLE OpenEntry(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool SameEntry(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Deletes the entry the handle has open through a second handle, opened for
// deletion only once the folder is empty (a handle with the right to delete
// would keep it from being listed), and only when it is the same entry.
bool DeleteSame(const std::wstring& path, const BY_HANDLE_FILE_INFORMATION& seen) {
  HANDLE h = OpenEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return false;
  cAUTOHANDLE owner(&h);
  BY_HANDLE_FILE_INFORMATION now = {};
  return GetFileInformationByHandle(h, &now) && SameEntry(now, seen) && DeleteByHandle(h, now.dwFileAttributes);
}

// listed: the entry's attributes as its folder's listing gave them. Wine
// shows a Unix link to a folder as a reparse point there, not through a
// handle, which it opens on what the link leads to.
bool RemoveEntry(const std::wstring& path, DWORD listed, int depth) {
  // Held open until the entry is gone: its identity cannot pass to another
  // entry meanwhile.
  HANDLE h = OpenEntry(path, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
  cAUTOHANDLE owner(&h);
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(h, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return DeleteSame(path, info);
  if (listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A path's length bounds how deep a tree can go; this bounds the recursion below it.
    if (depth > 256) return false;
    ForEachEntry(path, [&](const std::wstring& name, DWORD attributes) {
      RemoveEntry(path + L"\\" + name, attributes, depth + 1);  // one that will not go is no reason to stop
      return true;
    });
  }
  return DeleteSame(path, info);
}

}  // namespace

bool RemoveFolderTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return true;
  FindClose(h);
  RemoveEntry(path, found.dwFileAttributes, 0);
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

namespace {

std::wstring FolderForm(const std::wstring& folder) {
  std::wstring path = LongPathForm(folder);
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

// The form a technician reads: "C:\..." for "\\?\C:\...".
std::wstring PlainForm(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

// Whether a living run holds the folder: it cannot be opened for deletion
// alone while another handle has it open without sharing deletion.
bool IsHeld(const std::wstring& folder) {
  HANDLE h = CreateFileW(folder.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  cAUTOHANDLE owner(&h);
  return false;
}

}  // namespace

cSTAGINGFOLDER::cSTAGINGFOLDER(const std::wstring& targetFolder, const std::wstring& name)
    : target(FolderForm(targetFolder)), container(target + name), path(container + L"\\" + RunUniqueSuffix()) {}

cSTAGINGFOLDER::~cSTAGINGFOLDER() {
  Release();
  RemoveFolderTree(path);
}

void cSTAGINGFOLDER::Release() {
  { cAUTOHANDLE owner(&held); }
  held = INVALID_HANDLE_VALUE;
}

bool cSTAGINGFOLDER::Create(DWORD& error, AnsiString* problem) {
  error = 0;
  if (problem) problem->clear();
  Release();
  RemoveFolderTree(path);
  // Made with an access list of its own that everything unpacked into it
  // inherits: the target may be a drive's root, whose list lets every user
  // change what is made below it, even swap a folder for a link while items
  // are written into it.
  cSDDLDESCRIPTOR adminOnly(kAdminOnlyFolderSddl);
  if (!adminOnly.Get()) {
    error = ERROR_INVALID_SECURITY_DESCR;
    return false;
  }
  if (!CreateDirectoryW(container.c_str(), adminOnly.Attributes()) && (error = GetLastError()) != ERROR_ALREADY_EXISTS)
    return false;
  error = 0;
  // One that a user made first, or may change, or a link, is not used: what
  // is in it may be theirs, and so is where it leads.
  AnsiString why;
  if (AdminOnlyState(PlainForm(container), why) != eADMINONLY::kYes) {
    error = ERROR_ACCESS_DENIED;
    if (problem) *problem = why + ": it is not used";
    return false;
  }
  ForEachEntry(container, [&](const std::wstring& entry, DWORD attributes) {
    const std::wstring leftover = container + L"\\" + entry;
    if (!IsHeld(leftover)) RemoveEntry(leftover, attributes, 0);  // one that will not go is no reason to stop
    return true;
  });
  // A dead run's folder that would not go may have this run's name (its
  // process id came again), and another run's clean-up may take the new
  // folder in the moment before it is held: the next suffix is free.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (attempt > 0) path = container + L"\\" + RunUniqueSuffix();
    if (!CreateDirectoryW(path.c_str(), adminOnly.Attributes())) {
      error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) return false;
      continue;
    }
    // Listing rights count in the sharing check that IsHeld makes; reading
    // and writing stay shared, so this run can still fill and empty it.
    held = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held != INVALID_HANDLE_VALUE) return true;
    error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      RemoveDirectoryW(path.c_str());
      return false;
    }
  }
  return false;
}

bool cSTAGINGFOLDER::Commit(DWORD& error, std::wstring* clash) {
  error = 0;
  std::vector<std::wstring> names;
  if (!ForEachEntry(path, [&](const std::wstring& entry, DWORD) {
        names.push_back(entry);
        return true;
      })) {
    error = GetLastError();
    return false;
  }
  const auto inTarget = [&](const std::wstring& name) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((target + name).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
  };
  for (const std::wstring& name : names) {
    if (inTarget(name)) {
      error = ERROR_ALREADY_EXISTS;
      if (clash) *clash = name;
      return false;
    }
  }
  // Each carries the admin-only list as its own, protected: what it had was
  // inherited from the container, and a later re-application of C:\'s
  // inheritance would give the users C:\'s rights to change it.
  cSDDLDESCRIPTOR adminOnly(kAdminOnlyFolderSddl);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!adminOnly.Get() || !GetSecurityDescriptorDacl(adminOnly.Get(), &present, &dacl, &defaulted)) {
    error = ERROR_INVALID_SECURITY_DESCR;
    return false;
  }
  for (const std::wstring& name : names) {
    HANDLE h = CreateFileW((path + L"\\" + name).c_str(), WRITE_DAC | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      return false;
    }
    cAUTOHANDLE owner(&h);
    const DWORD code = SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, dacl, nullptr);
    if (code != ERROR_SUCCESS) {
      error = code;
      return false;
    }
  }
  // Without MOVEFILE_REPLACE_EXISTING a rename fails on a name that exists,
  // so a name that appears between the look above and the move is no loss.
  std::vector<std::wstring> moved;
  for (const std::wstring& name : names) {
    if (MoveFileExW((path + L"\\" + name).c_str(), (target + name).c_str(), 0)) {
      moved.push_back(name);
      continue;
    }
    error = GetLastError();
    if ((error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && clash) *clash = name;
    if (error == ERROR_FILE_EXISTS) error = ERROR_ALREADY_EXISTS;
    for (const std::wstring& back : moved) MoveFileExW((target + back).c_str(), (path + L"\\" + back).c_str(), 0);
    return false;
  }
  return true;
}
