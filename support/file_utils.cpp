/*
 * Answers file and folder questions through the wide Windows calls, converting each code page path
 * first. ForceDirectories climbs the parent chain by recursion.
 */
#include "support/file_utils.h"

#include <windows.h>

#include "support/text_convert.h"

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
  // Parents are made first, from the root down through recursion; a failure anywhere stops the
  // chain.
  if (!top && !DirectoryExists(parent) && !ForceDirectories(parent)) return false;
  if (CreateDirectoryW(AnsiToWide(p).c_str(), nullptr)) return true;
  DWORD error = GetLastError();
  // Another process may create the folder between the check and the call; that still counts as
  // success.
  if (error == ERROR_ALREADY_EXISTS && DirectoryExists(p)) return true;
  // Puts back the creation error for the caller, since DirectoryExists may have changed it.
  SetLastError(error);
  return false;
}

bool FolderIsEmpty(const AnsiString& path) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(AnsiToWide(WithTrailingBackslash(path) + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      empty = false;
      break;
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return empty;
}
