/*
 * Turns folder paths into one comparable resolved form and decides whether such a path belongs to
 * Windows. The ResolvedFolderPath overloads ask where an opened folder's handle leads, then strip
 * the long prefix and trailing backslash. cSYSTEMFOLDERS stores its folders in that same form:
 * Windows and every Program Files folder as trees, and the common application data folder as an
 * exact match.
 */
#include "support/security/system_folders.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/scoped_win.h"
#include "support/files/file_utils.h"

namespace {

// Both lengths are passed, so whole strings are compared, ignoring case, the same way under every
// locale.
bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
  // "C:\" keeps its backslash: without it, it would name the drive's current folder.
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share".
std::wstring WithoutLongPrefix(const std::wstring& path) {
  // The UNC prefix is eight characters long, so \\?\UNC\srv\share becomes \\srv\share.
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::wstring LongPath(const std::wstring& path) {
  // The first call gives the size including the terminator, the second the length without it. Any
  // failure or change in between leaves the path as given.
  const DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return path;
  std::wstring longer(size, L'\0');
  const DWORD length = GetLongPathNameW(path.c_str(), longer.data(), size);
  if (length == 0 || length >= size) return path;
  longer.resize(length);
  return longer;
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH + 1] = {0};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return L"";
  return path;
}

// A 32-bit process is told "Program Files (x86)" for both; the registry's
// 64-bit view names the other one as well.
std::vector<std::wstring> ProgramFilesFolders() {
  // The shell's two answers come first and the registry's three values are appended after them. A
  // folder listed twice only repeats a comparison.
  std::vector<std::wstring> folders = {ShellFolder(CSIDL_PROGRAM_FILES), ShellFolder(CSIDL_PROGRAM_FILESX86)};
  cREGKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.Receive()) != ERROR_SUCCESS)
    return folders;
  for (const wchar_t* name : {L"ProgramFilesDir", L"ProgramFilesDir (x86)", L"ProgramW6432Dir"}) {
    wchar_t value[MAX_PATH + 1] = {0};
    // One character of the zeroed buffer is held back, so a value stored without its terminator
    // still ends in one.
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
      folders.emplace_back(value);
  }
  return folders;
}

// The folder as its resolved path when it exists, else as written.
std::wstring Known(const std::wstring& folder) {
  if (folder.empty()) return L"";
  const std::wstring resolved = ResolvedFolderPath(folder);
  return resolved.empty() ? WithoutTrailingBackslash(folder) : resolved;
}

bool IsRoot(const std::wstring& path) {
  if (path.size() <= 3 && path.size() >= 2 && path[1] == L':') return true;
  if (path.rfind(L"\\\\", 0) != 0) return false;
  // "\\server\share" and nothing more.
  const size_t server = path.find(L'\\', 2);
  return server == std::wstring::npos || path.find(L'\\', server + 1) == std::wstring::npos;
}

}  // namespace

std::wstring FullPathOf(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return L"";
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return L"";
  full.resize(length);
  return full;
}

std::wstring ResolvedFolderPath(HANDLE folder, const std::wstring& full) {
  std::wstring resolved = FinalPathOf(folder);
  // When FinalPathOf gives nothing, the long-name form of the path the folder was opened by is
  // used instead.
  if (resolved.empty()) resolved = LongPath(full);
  return WithoutTrailingBackslash(WithoutLongPrefix(resolved));
}

std::wstring ResolvedFolderPath(const std::wstring& folder) {
  const std::wstring full = FullPathOf(folder);
  if (full.empty()) return L"";
  // Only attribute access is requested, and links are followed so that the handle leads to the
  // real folder.
  HANDLE h = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return L"";
  cAUTOHANDLE owner(&h);
  return ResolvedFolderPath(h, full);
}

cSYSTEMFOLDERS::cSYSTEMFOLDERS(const std::wstring& commonAppData) {
  wchar_t windows[MAX_PATH + 1] = {0};
  // The return is the length without the terminator, or the size needed when the buffer is too
  // small. Anything above MAX_PATH means the buffer was too small, and the Windows folder is then
  // skipped.
  const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length > 0 && length <= MAX_PATH) trees.push_back(Known(windows));
  for (const std::wstring& folder : ProgramFilesFolders())
    if (!folder.empty()) trees.push_back(Known(folder));
  if (!commonAppData.empty()) exact.push_back(Known(commonAppData));
}

bool cSYSTEMFOLDERS::Holds(const std::wstring& resolved) const {
  if (IsRoot(resolved)) return true;
  for (const std::wstring& folder : exact)
    if (SameText(resolved, folder)) return true;
  for (const std::wstring& tree : trees) {
    if (tree.empty()) continue;
    if (SameText(resolved, tree)) return true;
    // With tree C:\Windows, C:\Windows\System32 matches because the character after the tree is a
    // backslash, while C:\WindowsOld does not.
    if (resolved.size() > tree.size() && resolved[tree.size()] == L'\\' &&
        SameText(resolved.substr(0, tree.size()), tree))
      return true;
  }
  return false;
}
