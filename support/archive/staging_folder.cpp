#include "support/archive/staging_folder.h"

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

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool RemoveFolderTree(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (IsFolder(attributes) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    ForEachEntry(path, [&](const std::wstring& name, DWORD) { return RemoveFolderTree(path + L"\\" + name); });
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return IsFolder(attributes) ? RemoveDirectoryW(path.c_str()) != 0 : DeleteFileW(path.c_str()) != 0;
}

namespace {

std::wstring FolderForm(const std::wstring& folder) {
  std::wstring path = LongPathForm(folder);
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

// Whether a living run holds the folder: it cannot be opened for deletion
// alone while another handle has it open without sharing deletion.
bool IsHeld(const std::wstring& folder) {
  HANDLE h = CreateFileW(folder.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  cAUTOHANDLE owner(&h);
  return false;
}

}  // namespace

cSTAGINGFOLDER::cSTAGINGFOLDER(const std::wstring& targetFolder, const std::wstring& name)
    : target(FolderForm(targetFolder)), name(name), path(target + name + L"." + RunUniqueSuffix()) {}

cSTAGINGFOLDER::~cSTAGINGFOLDER() {
  Release();
  RemoveFolderTree(path);
}

void cSTAGINGFOLDER::Release() {
  { cAUTOHANDLE owner(&held); }
  held = INVALID_HANDLE_VALUE;
}

bool cSTAGINGFOLDER::Create(DWORD& error) {
  error = 0;
  Release();
  RemoveFolderTree(path);
  std::vector<std::wstring> leftovers;
  ForEachEntry(target.substr(0, target.size() - 1), [&](const std::wstring& entry, DWORD attributes) {
    if (IsFolder(attributes) && entry.compare(0, name.size(), name) == 0) leftovers.push_back(target + entry);
    return true;
  });
  for (const std::wstring& leftover : leftovers)
    if (!IsHeld(leftover)) RemoveFolderTree(leftover);  // one that will not go is no reason to stop
  // Made with an access list of its own that everything unpacked into it
  // inherits, and a move keeps: the target may be a drive's root, whose list
  // lets every user change what is made below it, even swap a folder for a
  // link while items are written into it.
  cSDDLDESCRIPTOR adminOnly(kAdminOnlyFolderSddl);
  if (!adminOnly.Get()) {
    error = ERROR_INVALID_SECURITY_DESCR;
    return false;
  }
  // A dead run's folder that would not go may have this run's name (its
  // process id came again), and another run's clean-up may take the new
  // folder in the moment before it is held: the next suffix is free.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (attempt > 0) path = target + name + L"." + RunUniqueSuffix();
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
