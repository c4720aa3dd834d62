#include "app/report_target.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "support/files/file_utils.h"
#include "support/files/path_names.h"
#include "support/security/admin_only_acl.h"
#include "text/text_convert.h"
#include "platform/scoped_win.h"

namespace {

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

// The long form of a folder (no 8.3 short names), as far as it exists.
std::wstring LongFolder(const std::wstring& extended) {
  std::wstring out(32768, L'\0');
  const DWORD n = GetLongPathNameW(extended.c_str(), &out[0], static_cast<DWORD>(out.size()));
  if (n == 0 || n >= out.size()) return extended;
  out.resize(n);
  return out;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}
std::wstring NameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The same path, spelt however: same long folder and same name, any case.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return SameText(NameOf(a), NameOf(b)) && SameText(LongFolder(FolderOf(a)), LongFolder(FolderOf(b)));
}

struct sFILEID {
  DWORD volume = 0, high = 0, low = 0;
  bool known = false;
};
// The file's identity, which hard links and other spellings share.
sFILEID IdOf(const std::wstring& extended) {
  sFILEID id;
  HANDLE h = CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  cAUTOHANDLE owner(&h);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
  }
  return id;
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || b.empty()) return false;
  const sFILEID x = IdOf(a), y = IdOf(b);
  if (x.known && y.known) return x.volume == y.volume && x.high == y.high && x.low == y.low;
  return SamePath(a, b);
}

// Inside the folder, at any depth.
bool Inside(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty()) return false;
  std::wstring f = LongFolder(folder);
  while (!f.empty() && f.back() == L'\\') f.pop_back();
  const std::wstring p = LongFolder(FolderOf(path)) + L"\\";
  return p.size() > f.size() && SameText(p.substr(0, f.size() + 1), f + L"\\");
}

// <base><anything><ext> beside the parameter file: a name its numbered backups take.
bool BackupName(const std::wstring& path, const std::wstring& parameterFile) {
  if (!SameText(LongFolder(FolderOf(path)), LongFolder(FolderOf(parameterFile)))) return false;
  const std::wstring file = NameOf(parameterFile), name = NameOf(path);
  const size_t dot = file.find_last_of(L'.');
  const std::wstring base = dot == std::wstring::npos ? file : file.substr(0, dot);
  const std::wstring ext = dot == std::wstring::npos ? L"" : file.substr(dot);
  return name.size() >= base.size() + ext.size() && SameText(name.substr(0, base.size()), base) &&
         SameText(name.substr(name.size() - ext.size()), ext);
}

// A report of this tool begins {"tool": "Rondex install", whatever its size
// (a check's diff of a large parameter file makes it megabytes long): its
// head is enough, and nothing else begins so by chance.
bool IsEarlierReport(const std::wstring& extended) {
  HANDLE h = CreateFileW(extended.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  cAUTOHANDLE owner(&h);
  char head[256];
  DWORD got = 0;
  if (!ReadFile(h, head, sizeof head, &got, nullptr)) return false;
  const std::string text(head, got);
  size_t at = 0;
  const auto blanks = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  };
  const auto take = [&](const char* word) {
    blanks();
    const size_t n = std::strlen(word);
    if (text.compare(at, n, word) != 0) return false;
    at += n;
    return true;
  };
  return take("{") && take("\"tool\"") && take(":") && take("\"Rondex install\"");
}

// A name Windows would not take as a plain file: a device, a stream, a pipe.
bool NamesADevice(const std::wstring& path) {
  std::wstring rest = path;
  if (rest.compare(0, 4, L"\\\\.\\") == 0) return true;
  if (rest.compare(0, 8, L"\\\\?\\UNC\\") == 0) rest = rest.substr(8);
  else if (rest.compare(0, 4, L"\\\\?\\") == 0) {
    rest = rest.substr(4);
    // Only a drive's path may follow: \\?\GLOBALROOT and the like name devices.
    if (rest.size() < 3 || rest[1] != L':' || rest[2] != L'\\') return true;
  }
  const size_t colon = rest.find(L':');
  if (colon != std::wstring::npos && colon != 1) return true;  // a stream ("file:name") or worse
  if (rest.find(L':', 2) != std::wstring::npos) return true;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = rest.size();
    if (end > start && IsDeviceName(rest.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// The first folder from the drive's root down to folder that is a link: its
// maker can point it elsewhere after any check. "" when none is.
std::wstring LinkOnTheWay(const std::wstring& folder) {
  std::wstring at = folder;
  // "\\?\C:\a\b": each folder from b up to the root's first child.
  for (int depth = 0; depth < 4096 && at.size() > 7; ++depth) {
    const DWORD attributes = GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return at;
    const size_t slash = at.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash < 7) break;
    at.resize(slash);
  }
  return L"";
}

AnsiString LinkText(const std::wstring& extended) {
  return WideToAnsi(PlainPathForm(extended)) + " is a link (junction, symbolic link or mount point)";
}

}  // namespace

AnsiString ReportTargetProblem(const AnsiString& path, const sPROTECTEDPLACES& places) {
  const std::wstring given = AnsiToWide(path);
  if (given.empty() || given.back() == L'\\' || given.back() == L'/' || given.back() == L':') return "it names no file";
  if (NamesADevice(given)) return "it names a device or a stream, not a file";
  const std::wstring target = LongPathForm(given);
  const DWORD folder = GetFileAttributesW(FolderOf(target).c_str());
  if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY)) return "its folder does not exist";
  // What a user can point elsewhere, or change, would take the report where
  // they like, or let them rewrite what the fleet reads.
  const std::wstring link = LinkOnTheWay(FolderOf(target));
  if (!link.empty()) return LinkText(link);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  std::wstring leadsTo;
  if (exists && FileIsLink(target, leadsTo)) return "it is a link (junction, symbolic link or mount point)";
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "it is a folder";
  AnsiString changeable;
  if (AdminOnlyState(PlainPathForm(FolderOf(target)), changeable) != eADMINONLY::kYes) return changeable;
  const std::wstring parameterFile =
      places.parameterFile.empty() ? L"" : LongPathForm(AnsiToWide(places.parameterFile));
  if (SameFile(target, parameterFile)) return "it is the parameter file";
  if (SameFile(target, LongPathForm(AnsiToWide(places.exe)))) return "it is this program";
  if (!parameterFile.empty() && BackupName(target, parameterFile))
    return "it is a name of the parameter file's numbered backups";
  if (!exists) return "";
  if (attributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
  if (IsEarlierReport(target)) return "";
  for (const AnsiString& suite : places.suiteFolders)
    if (!suite.empty() && Inside(target, LongPathForm(AnsiToWide(suite)))) return "it is a file of the suite";
  return "it is a file that is not a report of this tool";
}

cREPORTFOLDER::cREPORTFOLDER(const AnsiString& reportPath) : folder(FolderOf(LongPathForm(AnsiToWide(reportPath)))) {
  // Listing counts in the sharing check (reading attributes alone would not).
  handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
    volume = info.dwVolumeSerialNumber;
    high = info.nFileIndexHigh;
    low = info.nFileIndexLow;
  }
}

cREPORTFOLDER::~cREPORTFOLDER() { cAUTOHANDLE closes(&handle); }

AnsiString cREPORTFOLDER::Replaced() const {
  if (handle == INVALID_HANDLE_VALUE) return "its folder could not be held open";
  const sFILEID now = IdOf(folder);
  if (!now.known || now.volume != volume || now.high != high || now.low != low)
    return "its folder was replaced during the run";
  return "";
}
