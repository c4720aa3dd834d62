#include "support/staging_folder.h"

#include <vector>

namespace {

std::wstring LongForm(const std::wstring& folder) {
  // 32768 characters hold the longest extended-length path.
  std::vector<wchar_t> full(32768);
  DWORD n = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  std::wstring absolute = n > 0 && n < full.size() ? std::wstring(full.data(), n) : folder;
  if (absolute.empty() || absolute.back() != L'\\') absolute += L'\\';
  if (absolute.compare(0, 4, L"\\\\?\\") == 0) return absolute;
  if (absolute.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

template <typename F>
bool ForEachEntry(const std::wstring& folder, F f) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool ok = true;
  do {
    const std::wstring name = found.cFileName;
    // The walk stops after the first entry for which f returns false.
    if (name != L"." && name != L"..") ok = f(name, found.dwFileAttributes) && ok;
  } while (ok && FindNextFileW(h, &found));
  FindClose(h);
  return ok;
}

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Moves one entry; a folder whose namesake exists in the target is merged into it.
bool MoveEntry(const std::wstring& from, const std::wstring& to, DWORD& error) {
  const DWORD source = GetFileAttributesW(from.c_str());
  // A link to a folder is moved as a single entry rather than merged.
  if (IsFolder(source) && !(source & FILE_ATTRIBUTE_REPARSE_POINT) && IsFolder(GetFileAttributesW(to.c_str()))) {
    bool ok = ForEachEntry(from, [&](const std::wstring& name, DWORD) {
      return MoveEntry(from + L"\\" + name, to + L"\\" + name, error);
    });
    if (ok && !RemoveDirectoryW(from.c_str())) error = GetLastError(), ok = false;
    return ok;
  }
  // A folder is never moved over an existing one, while a file replaces its namesake.
  if (MoveFileExW(from.c_str(), to.c_str(), IsFolder(source) ? 0 : MOVEFILE_REPLACE_EXISTING)) return true;
  error = GetLastError();
  return false;
}

}  // namespace

bool RemoveFolderTree(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // A link is removed itself without being entered. The result of emptying the folder is not
  // checked; a folder that could not be emptied makes RemoveDirectoryW fail below.
  if (IsFolder(attributes) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    ForEachEntry(path, [&](const std::wstring& name, DWORD) { return RemoveFolderTree(path + L"\\" + name); });
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return IsFolder(attributes) ? RemoveDirectoryW(path.c_str()) != 0 : DeleteFileW(path.c_str()) != 0;
}

cSTAGINGFOLDER::cSTAGINGFOLDER(const std::wstring& targetFolder, const std::wstring& name)
    : target(LongForm(targetFolder)), path(target + name) {}

cSTAGINGFOLDER::~cSTAGINGFOLDER() { RemoveFolderTree(path); }

bool cSTAGINGFOLDER::Create(DWORD& error) {
  error = 0;
  if (!RemoveFolderTree(path) || !CreateDirectoryW(path.c_str(), nullptr)) {
    error = GetLastError();
    return false;
  }
  return true;
}

bool cSTAGINGFOLDER::Commit(const std::wstring& last, DWORD& error) {
  error = 0;
  std::vector<std::wstring> names;
  std::wstring lastName;
  if (!ForEachEntry(path, [&](const std::wstring& name, DWORD) {
        // The entry matching last, ignoring case, is kept under its name on disk and moved after
        // all the others. For example, setup.exe appears in the target only once everything else
        // is there.
        if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1, last.c_str(), -1) == CSTR_EQUAL)
          lastName = name;
        else names.push_back(name);
        return true;
      })) {
    error = GetLastError();
    return false;
  }
  if (!lastName.empty()) names.push_back(lastName);
  for (const std::wstring& name : names)
    if (!MoveEntry(path + L"\\" + name, target + name, error)) return false;
  return true;
}
