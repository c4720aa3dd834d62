// Saving the parameter document: numbered backup of the old file, then the
// new document written beside it and swapped in only once it is complete.
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "paramstore/param_store.h"
#include "support/file_utils.h"
#include "support/text_convert.h"

namespace {

// The prefixes of this save's temporary files in the parameter file's folder.
const wchar_t kNewFilePrefix[] = L"mvx";
const wchar_t kPartialBackupPrefix[] = L"mvb";
// The old file during the swap; never removed as a leftover, for it may be the only copy.
const wchar_t kOldFilePrefix[] = L"mvo";

bool CopyAndFlush(const std::wstring& from, const std::wstring& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return false;
  HANDLE h = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(h) != 0;
  return CloseHandle(h) && flushed;
}

}  // namespace

std::function<bool(const std::wstring& from, const std::wstring& to)> ParamBackupCopier = CopyAndFlush;

namespace {

std::wstring LowerWide(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(&s[0], static_cast<DWORD>(s.size()));
  return s;
}

// Copies the file to <base><N+1><ext>, N the highest number found beside it.
void MakeNumberedBackup(const AnsiString& path) {
  const std::wstring wpath = AnsiToWide(path);
  const size_t slash = wpath.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : wpath.substr(0, slash);
  const std::wstring file = slash == std::wstring::npos ? wpath : wpath.substr(slash + 1);
  const size_t dot = file.find_last_of(L'.');
  const std::wstring base = dot == std::wstring::npos ? file : file.substr(0, dot);
  const std::wstring ext = dot == std::wstring::npos ? L"" : file.substr(dot);
  const std::wstring prefix = folder.empty() ? L"" : folder + L"\\";
  const std::wstring lbase = LowerWide(base), lext = LowerWide(ext);

  long highest = 0;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((prefix + L"*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::wstring name = LowerWide(found.cFileName);
      if (name.size() < lbase.size() + lext.size() || name.compare(0, lbase.size(), lbase) != 0 ||
          name.compare(name.size() - lext.size(), lext.size(), lext) != 0)
        continue;
      long n = std::atol(WideToAnsi(name.substr(lbase.size())).c_str());
      if (n > highest) highest = n;
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  if (highest == LONG_MAX) return;
  // The copy gets its number only once it is complete: a copy cut off by a
  // crash would otherwise keep that number for a technician to restore one day.
  wchar_t partial[MAX_PATH + 1] = {0};
  if (!GetTempFileNameW(folder.empty() ? L"." : folder.c_str(), kPartialBackupPrefix, 0, partial)) return;
  const std::wstring backup = prefix + base + std::to_wstring(highest + 1) + ext;
  if (!ParamBackupCopier(wpath, partial) || !MoveFileExW(partial, backup.c_str(), MOVEFILE_WRITE_THROUGH))
    DeleteFileW(partial);
}

// Writes the document into a new file in the folder; "" when that failed.
std::wstring WriteBeside(const pugi::xml_document& document, const std::wstring& folder) {
  wchar_t temp[MAX_PATH + 1] = {0};
  if (!GetTempFileNameW(folder.empty() ? L"." : folder.c_str(), kNewFilePrefix, 0, temp)) return L"";
  bool ok;
  {
    TFileStream out(temp);
    cXML_MS_SAVER saver(out);
    if (out.IsOpen()) cXML_MS_SAVER::Save(document, saver);
    ok = out.IsOpen() && saver.success() && out.Flush();
    ok = out.Close() && ok;
  }
  if (ok) return temp;
  DeleteFileW(temp);
  return L"";
}

// Temporary files of saves that died half-way. One still open by a save in
// progress cannot be deleted and stays.
void RemoveLeftovers(const std::wstring& folder) {
  const std::wstring prefix = folder.empty() ? L"" : folder + L"\\";
  for (const wchar_t* stem : {kNewFilePrefix, kPartialBackupPrefix}) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((prefix + stem + L"*.tmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((prefix + found.cFileName).c_str());
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
}

// Gives the new file what the old one had beyond its bytes: its attributes
// (hidden, system) and, where this process may, its owner and access list
// (an explicit "Users: Modify" lets the spooler save as a plain user).
// ReplaceFileW does this on Windows; Wine's does not.
void CarryIdentity(const std::wstring& from, const std::wstring& to, DWORD attributes) {
  SetFileAttributesW(to.c_str(), attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  GetFileSecurityW(from.c_str(), what, nullptr, 0, &size);
  if (size == 0) return;
  std::vector<BYTE> descriptor(size);
  if (!GetFileSecurityW(from.c_str(), what, descriptor.data(), size, &size)) return;
  if (!SetFileSecurityW(to.c_str(), what, descriptor.data()))
    SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
}

// Puts the new file in the old one's place, keeping the old file's identity.
// The old file is first moved to a name of its own, so that no failure of
// the swap can leave the path without a file.
bool SwapIn(const std::wstring& temp, const std::wstring& path, const std::wstring& folder, DWORD attributes) {
  CarryIdentity(path, temp, attributes);
  wchar_t old[MAX_PATH + 1] = {0};
  if (!GetTempFileNameW(folder.empty() ? L"." : folder.c_str(), kOldFilePrefix, 0, old)) return false;
  DeleteFileW(old);  // only its unique name is wanted: the old file moves there
  if (ReplaceFileW(path.c_str(), temp.c_str(), old, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    DeleteFileW(old);
    return true;
  }
  // A swap that failed half-way leaves the old file under the other name:
  // put it back, and where even that fails keep it there rather than lose it.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    MoveFileExW(old, path.c_str(), MOVEFILE_WRITE_THROUGH);
  else DeleteFileW(old);
  return false;
}

}  // namespace

bool ParamSave(cPARAMBASE2& store, const AnsiString& path, bool makeBackup) {
  try {
    const AnsiString folder = ExtractFileDir(path);
    const std::wstring wpath = AnsiToWide(path), wfolder = AnsiToWide(folder);
    RemoveLeftovers(wfolder);
    const bool exists = FileExists(path);
    if (exists && makeBackup) MakeNumberedBackup(path);
    if (!exists && !folder.empty()) ForceDirectories(folder);

    // A read-only file is protected on purpose; Windows would refuse to
    // replace it and so do we, whatever the file system lets a rename do.
    const DWORD attributes = GetFileAttributesW(wpath.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    std::wstring temp = readOnly ? L"" : WriteBeside(store.Document, wfolder);
    const bool saved =
        !temp.empty() && (exists ? SwapIn(temp, wpath, wfolder, attributes)
                                 : MoveFileExW(temp.c_str(), wpath.c_str(), MOVEFILE_WRITE_THROUGH) != 0);
    if (!saved) {
      if (!temp.empty()) DeleteFileW(temp.c_str());
      store.ErrorText = "Could not save file " + path;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    store.ErrorText = e.what();
    return false;
  }
}
