#include "support/files/file_utils.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "text/text_convert.h"
#include "platform/scoped_win.h"

namespace {
DWORD Attributes(const AnsiString& path) { return GetFileAttributesW(AnsiToWide(path).c_str()); }
}  // namespace

bool FileExists(const AnsiString& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const AnsiString& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const AnsiString& path) {
  AnsiString p = path;
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  if (p.empty()) return false;
  if (DirectoryExists(p)) return true;
  AnsiString parent = ExtractFileDir(p);
  // A drive (c:) or a server name (\\server) ends the climb.
  bool top = parent.empty() || parent.back() == ':' ||
             (parent.rfind("\\\\", 0) == 0 && parent.find('\\', 2) == AnsiString::npos);
  if (!top && !DirectoryExists(parent) && !ForceDirectories(parent)) return false;
  if (CreateDirectoryW(AnsiToWide(p).c_str(), nullptr)) return true;
  DWORD error = GetLastError();
  // A folder made meanwhile by another process counts as success; otherwise the creation error is
  // put back for the caller.
  if (error == ERROR_ALREADY_EXISTS && DirectoryExists(p)) return true;
  SetLastError(error);
  return false;
}

bool FolderIsEmpty(const AnsiString& path) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(AnsiToWide(WithTrailingBackslash(path) + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return true;
  const cFINDHANDLE owner(h);
  bool empty = true;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      empty = false;
      break;
    }
  } while (FindNextFileW(h, &found));
  return empty;
}

std::wstring LongPathForm(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  // 32768 wide characters cover the longest path the long form allows.
  std::vector<wchar_t> full(32768);
  const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  const std::wstring absolute = n > 0 && n < full.size() ? std::wstring(full.data(), n) : path;
  // Paths that are already long or device paths after expansion are returned unchanged.
  if (absolute.compare(0, 4, L"\\\\?\\") == 0 || absolute.compare(0, 4, L"\\\\.\\") == 0) return absolute;
  if (absolute.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

std::wstring RunUniqueSuffix() {
  static std::atomic<unsigned long> counter{0};
  wchar_t pid[16], count[16];
  // Hex digits: process 6700 on its seventh call gives "1a2c-7". The counter is atomic, so two
  // threads of one process never get the same value.
  return std::wstring(_ultow(GetCurrentProcessId(), pid, 16)) + L"-" + _ultow(++counter, count, 16);
}

std::wstring CreateUniqueFile(const std::wstring& folder, const wchar_t* prefix, DWORD& error) {
  std::wstring stem = folder;
  // A separator is added unless the folder already ends in one or in a drive colon, so "c:" gives
  // "c:<prefix>...".
  if (!stem.empty() && stem.back() != L'\\' && stem.back() != L'/' && stem.back() != L':') stem += L'\\';
  stem += prefix;
  // A leftover of a dead run whose process id this run got again may hold a name.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring path = stem + RunUniqueSuffix() + L".tmp";
    // CREATE_NEW fails on an existing name instead of opening it. Only name clashes are retried;
    // any other error returns at once.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      cAUTOHANDLE owner(&h);
      error = 0;
      return path;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return L"";
  }
  return L"";
}

std::wstring FinalPathOf(HANDLE h) {
  using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  // Looked up once at run time, so the program still starts where this call does not exist.
  static const FinalPathFn finalPath = reinterpret_cast<FinalPathFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  if (!finalPath) return L"";
  std::wstring path(MAX_PATH, L'\0');
  // A short buffer makes the call return the needed size with the terminator. A 300-character path
  // first returns 301, the buffer grows to 302, and the second call returns 300.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = finalPath(h, path.data(), static_cast<DWORD>(path.size()), 0 /* VOLUME_NAME_DOS */);
    if (length == 0) return L"";
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.assign(length + 1, L'\0');
  }
  return L"";
}

namespace {

std::wstring FinalPathOfPath(const std::wstring& path, DWORD flags) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return L"";
  cAUTOHANDLE owner(&h);
  return FinalPathOf(h);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace

bool FileIsLink(const std::wstring& path, std::wstring& leadsTo) {
  leadsTo.clear();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A reparse point is a link by its attribute. Its target comes from opening it followed, and
    // is empty when that fails.
    leadsTo = FinalPathOfPath(path, 0);
    return true;
  }
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return false;
  // The file is opened without following a reparse point and its folder is opened followed, so the
  // file's final path can be compared with the folder's.
  const std::wstring file = FinalPathOfPath(path, FILE_FLAG_OPEN_REPARSE_POINT);
  const std::wstring folder = FinalPathOfPath(path.substr(0, slash), 0);
  if (file.empty() || folder.empty()) return false;
  const size_t fileSlash = file.find_last_of(L'\\');
  // Its folder and its name, each spelt however: a short name given is the long one's.
  const std::wstring name = path.substr(slash + 1);
  const std::wstring realName = file.substr(fileSlash + 1);
  bool sameName = SameName(realName, name);
  // A short name such as "LONGFI~1.TXT" never matches the real long name directly, so the search
  // entry for the path supplies the long name to compare.
  if (!sameName) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(path.c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      FindClose(h);
      sameName = SameName(realName, found.cFileName);
    }
  }
  // The same folder and the same name mean an ordinary file; otherwise the file's real path is
  // where it leads.
  if (fileSlash != std::wstring::npos && SameName(file.substr(0, fileSlash), folder) && sameName) return false;
  leadsTo = file;
  return true;
}

std::wstring PlainPathForm(const std::wstring& path) {
  // "\\?\UNC\srv\share\f" gives "\\srv\share\f". The UNC test must come first, since the shorter
  // prefix matches it too.
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}
