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
  std::vector<wchar_t> full(32768);
  const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  const std::wstring absolute = n > 0 && n < full.size() ? std::wstring(full.data(), n) : path;
  if (absolute.compare(0, 4, L"\\\\?\\") == 0 || absolute.compare(0, 4, L"\\\\.\\") == 0) return absolute;
  if (absolute.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

std::wstring RunUniqueSuffix() {
  static std::atomic<unsigned long> counter{0};
  wchar_t pid[16], count[16];
  return std::wstring(_ultow(GetCurrentProcessId(), pid, 16)) + L"-" + _ultow(++counter, count, 16);
}

std::wstring CreateUniqueFile(const std::wstring& folder, const wchar_t* prefix, DWORD& error) {
  std::wstring stem = folder;
  if (!stem.empty() && stem.back() != L'\\' && stem.back() != L'/' && stem.back() != L':') stem += L'\\';
  stem += prefix;
  // A leftover of a dead run whose process id this run got again may hold a name.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring path = stem + RunUniqueSuffix() + L".tmp";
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
