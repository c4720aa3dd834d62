// The new content is written beside the file and swapped in only once it is
// complete and on the disk.
#include "paramstore/safe_save.h"

#include <windows.h>

#include <exception>
#include <vector>

#include "support/files/file_utils.h"
#include "support/diagnostics/system_texts.h"
#include "text/text_convert.h"
#include "platform/scoped_win.h"
#include "platform/system_calls.h"

namespace {

// The prefixes of a save's temporary files in the file's folder: names only
// this tool makes (the process id follows), so that its clean-up never takes
// another program's file for a leftover of its own.
const wchar_t kNewFilePrefix[] = L"~rondex-new-";
// The old file during the swap; never removed as a leftover, for it may be the only copy.
const wchar_t kOldFilePrefix[] = L"~rondex-old-";

// The folder a path's file lies in: "." for a bare name, the root for
// "\name" and "C:\name" (a bare "C:" would be the drive's current folder,
// not the file's).
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) {
    const size_t colon = path.find(L':');
    return colon == std::wstring::npos ? L"." : path.substr(0, colon + 1);
  }
  std::wstring folder = path.substr(0, slash);
  if (folder.empty() || folder.back() == L':') folder += L'\\';
  return folder;
}

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/' || folder.back() == L':') return folder + name;
  return folder + L"\\" + name;
}

// A temporary file younger than this may belong to a save still running, even
// when no handle holds it: a save lets go of its file for a moment between
// making its unique name and writing it, and of a backup copy between the
// copy and its numbering. Writing a parameter file takes seconds even on a
// slow share, so a file untouched for an hour is a dead save's.
const unsigned long long kLeftoverAge = 60ull * 60 * 10000000;  // one hour in 100 ns

unsigned long long Ticks(const FILETIME& t) {
  return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

AnsiString Why(DWORD code) { return code ? " (" + SystemErrorText(static_cast<int>(code)) + ")" : AnsiString(); }

// Writes the content into a new file in the folder; "" when that failed.
// The file is made under a name no other file had, then opened again for
// writing and held while the content goes in; in the moment between, its
// young age keeps it from another run's clean-up.
std::wstring WriteBeside(const SafeSaveWriter& write, const std::wstring& folder, const std::wstring& shownFolder,
                         const AnsiString& path, AnsiString& error) {
  DWORD code = 0;
  const std::wstring temp = CreateUniqueFile(folder, kNewFilePrefix, code);
  if (temp.empty()) {
    error = "Cannot create a file in " + WideToAnsi(shownFolder) + Why(code);
    return L"";
  }
  bool ok = false;
  {
    TFileStream out(temp);
    if (out.IsOpen()) {
      try {
        ok = write(out);
      } catch (const std::exception&) {
        ok = false;
      }
      ok = ok && out.Flush();
    }
    ok = out.Close() && ok;
    code = out.LastError();
  }
  if (ok) return temp;
  DeleteFileW(temp.c_str());
  error = "Could not write the new content of " + path + Why(code);
  return L"";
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
// the swap can leave the path without a file. 0, or the failure's code.
DWORD SwapIn(const std::wstring& temp, const std::wstring& path, const std::wstring& folder, DWORD attributes) {
  CarryIdentity(path, temp, attributes);
  DWORD made = 0;
  const std::wstring old = CreateUniqueFile(folder, kOldFilePrefix, made);
  if (old.empty()) return made;
  DeleteFileW(old.c_str());  // only its unique name is wanted: the old file moves there
  if (SysCalls().saveFiles.replace(path.c_str(), temp.c_str(), old.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS)) {
    DeleteFileW(old.c_str());
    return 0;
  }
  const DWORD code = GetLastError();
  // A swap that failed half-way leaves the old file under the other name:
  // put it back, and where even that fails keep it there rather than lose it.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    SysCalls().saveFiles.move(old.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
  else DeleteFileW(old.c_str());
  return code ? code : ERROR_GEN_FAILURE;
}

}  // namespace

void RemoveSaveLeftovers(const std::wstring& folder, const wchar_t* stem) {
  const std::wstring longFolder = LongPathForm(folder);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(Joined(longFolder, std::wstring(stem) + L"*.tmp").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  const cFINDHANDLE owner(h);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (Ticks(now) < Ticks(found.ftLastWriteTime) + kLeftoverAge) continue;
    // Opened alone and deleted when closed: a file another run still holds
    // cannot be opened so (a sharing violation) and stays.
    HANDLE file = CreateFileW(Joined(longFolder, found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    cAUTOHANDLE closesAndDeletes(&file);
  } while (FindNextFileW(h, &found));
}

bool SaveFileSafely(const AnsiString& path, const SafeSaveWriter& write, AnsiString& error) {
  try {
    if (ExtractFileName(path).empty()) {
      error = "Not a file name: \"" + path + "\"";
      return false;
    }
    // Every call takes the "\\?\" form, so a folder of any length works; the
    // messages name the path as the caller gave it.
    const std::wstring shownFolder = FolderOf(AnsiToWide(path));
    const std::wstring wpath = LongPathForm(AnsiToWide(path)), folder = FolderOf(wpath);
    const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error = "Folder not found: " + WideToAnsi(shownFolder);
      return false;
    }
    RemoveSaveLeftovers(folder, kNewFilePrefix);

    // A read-only file is protected on purpose; Windows would refuse to
    // replace it and so do we, whatever the file system lets a rename do.
    const DWORD attributes = GetFileAttributesW(wpath.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error = "A folder has the file's name: " + path;
      return false;
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
      error = "The file is read-only: " + path;
      return false;
    }
    // The swap renames what is at the path: a link's target would be moved
    // aside, and lost with the old file.
    std::wstring leadsTo;
    if (exists && FileIsLink(wpath, leadsTo)) {
      error = "The file is a link: " + path;
      return false;
    }
    const std::wstring temp = WriteBeside(write, folder, shownFolder, path, error);
    if (temp.empty()) return false;
    if (exists) {
      if (const DWORD code = SwapIn(temp, wpath, folder, attributes)) {
        DeleteFileW(temp.c_str());
        error = "Could not replace " + path + Why(code);
        return false;
      }
    } else if (!SysCalls().saveFiles.move(temp.c_str(), wpath.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD code = GetLastError();
      DeleteFileW(temp.c_str());
      error = "Could not create " + path + Why(code);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    error = "Could not save " + path + ": " + e.what();
    return false;
  }
}

bool SaveFileSafely(const AnsiString& path, const std::string& bytes, AnsiString& error) {
  return SaveFileSafely(
      path,
      [&bytes](TStream& out) {
        out.WriteBuffer(bytes.data(), bytes.size());
        return true;
      },
      error);
}
