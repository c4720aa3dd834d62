// Saving the parameter document: numbered backup of the old file, then the
// new document written beside it and swapped in only once it is complete.
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "paramstore/param_encoding.h"
#include "paramstore/param_store.h"
#include "paramstore/safe_save.h"
#include "support/diagnostics/logbook.h"
#include "support/files/file_utils.h"
#include "support/diagnostics/system_texts.h"
#include "text/text_convert.h"
#include "platform/scoped_win.h"
#include "platform/system_calls.h"

namespace {

// The prefix of a backup copy until it is complete and gets its number.
const wchar_t kPartialBackupPrefix[] = L"~rondex-backup-";
// How many taken numbers a backup passes over before the save gives up: each
// one is another saver's backup made between our scan and our copy, and even
// every program of the suite saving at once stays far below this.
const int kBackupNumberTries = 1000;

bool CopyAndFlush(const std::wstring& from, const std::wstring& to) {
  if (!SysCalls().saveFiles.copy(from.c_str(), to.c_str(), FALSE)) return false;
  // Windows copies a read-only mark too; the copy must still be flushed, and
  // a backup is there to be restored from, not protected.
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  HANDLE h = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  cSCOPEDHANDLE copy(h);
  // The copy carries the old file's time; until it has its number it must
  // look as young as it is, or another run's clean-up takes it for a dead
  // save's. Its number gets the old time back.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SetFileTime(h, nullptr, nullptr, &now);
  const bool flushed = SysCalls().saveFiles.flush(h) != FALSE;
  // A copy whose close fails may not be all on the disk.
  return copy.Reset() && flushed;
}

std::wstring LowerWide(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(&s[0], static_cast<DWORD>(s.size()));
  return s;
}

AnsiString Why(DWORD code, const char* otherwise) {
  return code ? SystemErrorText(static_cast<int>(code)) : AnsiString(otherwise);
}

// A file's numbered backups: <prefix><base>N<ext>.
struct sBACKUPNAME {
  std::wstring prefix, base, ext;
  explicit sBACKUPNAME(const std::wstring& wpath) {
    const size_t slash = wpath.find_last_of(L'\\');
    prefix = wpath.substr(0, slash + 1);
    const std::wstring file = wpath.substr(slash + 1);
    const size_t dot = file.find_last_of(L'.');
    base = dot == std::wstring::npos ? file : file.substr(0, dot);
    ext = dot == std::wstring::npos ? L"" : file.substr(dot);
  }
  std::wstring Numbered(long n) const { return prefix + base + std::to_wstring(n) + ext; }
};

// The highest number a numbered backup may carry: the next is still a long.
constexpr long kHighestBackupNumber = 2147483646;

// The number that follows the base name, read as C's atol reads it (blanks
// skipped, a sign, digits; none gives 0), but without its overflow: false for
// a number past kHighestBackupNumber, which no save made and which would
// leave the next save no number or wrap it.
bool BackupNumberOf(const std::wstring& rest, long& number) {
  size_t at = 0;
  while (at < rest.size() && (rest[at] == L' ' || (rest[at] >= L'\t' && rest[at] <= L'\r'))) ++at;
  bool negative = false;
  if (at < rest.size() && (rest[at] == L'+' || rest[at] == L'-')) negative = rest[at++] == L'-';
  unsigned long long value = 0;
  for (; at < rest.size() && rest[at] >= L'0' && rest[at] <= L'9'; ++at) {
    value = value * 10 + static_cast<unsigned>(rest[at] - L'0');
    if (value > static_cast<unsigned long long>(kHighestBackupNumber)) {
      number = 0;
      return false;
    }
  }
  number = negative ? -static_cast<long>(value) : static_cast<long>(value);
  return true;
}

// Names of stray files said once a process: every save would say them again.
void SayIgnoredOnce(const std::wstring& name) {
  static std::mutex lock;
  static std::set<std::wstring> said;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!said.insert(LowerWide(name)).second) return;
  }
  WriteLog("Backup numbering ignores " + WideToAnsi(name) + ": its number is not between 1 and " +
           std::to_string(kHighestBackupNumber));
}

struct sNEWESTBACKUP {
  long number = 0;    // 0 when there is none
  std::wstring name;  // the file that carries it, as it is named
};

// The file's numbered backup with the highest number. Of two names with one
// number ("marvolen7.xml", "marvolen0007.xml") the one a save gives wins.
sNEWESTBACKUP NewestBackup(const sBACKUPNAME& names) {
  const std::wstring& prefix = names.prefix;
  const std::wstring lbase = LowerWide(names.base), lext = LowerWide(names.ext);
  sNEWESTBACKUP newest;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((prefix + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return newest;
  const cFINDHANDLE owner(h);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::wstring name = LowerWide(found.cFileName);
    if (name.size() < lbase.size() + lext.size() || name.compare(0, lbase.size(), lbase) != 0 ||
        name.compare(name.size() - lext.size(), lext.size(), lext) != 0)
      continue;
    long n = 0;
    if (!BackupNumberOf(name.substr(lbase.size()), n)) {
      SayIgnoredOnce(found.cFileName);
      continue;
    }
    const bool own = name == LowerWide(names.base + std::to_wstring(n) + names.ext);
    if (n > newest.number || (n == newest.number && n > 0 && own)) newest = {n, found.cFileName};
  } while (FindNextFileW(h, &found));
  return newest;
}

long HighestBackupNumber(const sBACKUPNAME& names) { return NewestBackup(names).number; }

// Copies the file (a "\\?\" path) to <base><N+1><ext>, N the highest number
// found beside it. The number is taken create-new: a backup never replaces
// another saver's, and when another saver took the number meanwhile the copy
// goes to the next one. False with the reason when no backup could be made.
bool MakeNumberedBackup(const std::wstring& wpath, AnsiString& reason) {
  const sBACKUPNAME names(wpath);
  const std::wstring& prefix = names.prefix;
  long highest = HighestBackupNumber(names);
  WIN32_FILE_ATTRIBUTE_DATA old;
  if (!GetFileAttributesExW(wpath.c_str(), GetFileExInfoStandard, &old)) {
    reason = Why(GetLastError(), "the file cannot be read");
    return false;
  }
  // The copy gets its number only once it is complete: a copy cut off by a
  // crash would otherwise keep that number for a technician to restore one day.
  DWORD code = 0;
  const std::wstring partial = CreateUniqueFile(prefix, kPartialBackupPrefix, code);
  if (partial.empty()) {
    reason = Why(code, "no temporary file");
    return false;
  }
  SetLastError(0);
  if (!CopyAndFlush(wpath, partial)) {
    reason = "the copy failed: " + Why(GetLastError(), "unknown error");
    DeleteFileW(partial.c_str());
    return false;
  }
  for (int tries = 0; tries < kBackupNumberTries && highest < LONG_MAX; ++tries) {
    const std::wstring backup = names.Numbered(++highest);
    if (SysCalls().saveFiles.move(partial.c_str(), backup.c_str(), MOVEFILE_WRITE_THROUGH)) {
      HANDLE numbered = CreateFileW(backup.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
      if (numbered != INVALID_HANDLE_VALUE) {
        cAUTOHANDLE owner(&numbered);
        SetFileTime(numbered, nullptr, nullptr, &old.ftLastWriteTime);
      }
      return true;
    }
    code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) break;
  }
  DeleteFileW(partial.c_str());
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
    reason = highest == LONG_MAX ? "no backup number is left after " + std::to_string(LONG_MAX)
                                 : "every backup number up to " + std::to_string(highest) + " was taken";
  else reason = Why(code, "unknown error");
  return false;
}

}  // namespace

namespace {

// The save of every parameter file: the old file to its next numbered backup
// when asked, then the new content written beside it and swapped in whole.
bool SaveWithBackup(const AnsiString& path, const SafeSaveWriter& write, bool makeBackup, AnsiString& error) {
  const std::wstring wpath = LongPathForm(AnsiToWide(path));
  const std::wstring folder = wpath.substr(0, wpath.find_last_of(L'\\'));
  RemoveSaveLeftovers(folder, kPartialBackupPrefix);
  const DWORD attributes = GetFileAttributesW(wpath.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // Whoever may edit the parameter file may put a link in its place: what it
  // leads to (a file of Windows, say) is not the parameter file to replace.
  std::wstring leadsTo;
  if (exists && FileIsLink(wpath, leadsTo)) {
    error = "Could not save file " + path + ": it is a link" +
            (leadsTo.empty() ? AnsiString() : " to " + WideToAnsi(PlainPathForm(leadsTo))) + "; nothing was changed";
    return false;
  }
  // The save waits for its backup: without one the old file would be gone.
  AnsiString reason;
  if (exists && makeBackup && !MakeNumberedBackup(wpath, reason)) {
    error = "Could not make a numbered backup of " + path + " (" + reason + "); the file was not saved";
    return false;
  }
  const AnsiString shownFolder = ExtractFileDir(path);
  if (!exists && !shownFolder.empty()) ForceDirectories(shownFolder);
  // the suite's programs show a save's failure by the file's name alone
  if (!SaveFileSafely(path, write, reason)) {
    error = "Could not save file " + path;
    return false;
  }
  return true;
}

bool WriteDocument(const pugi::xml_document& document, TStream& out) {
  cXML_MS_SAVER saver(out);
  cXML_MS_SAVER::Save(document, saver);
  return saver.success();
}

}  // namespace

AnsiString ParamBytesProblem(const std::string& bytes) {
  const size_t invalid = FirstInvalidUtf8(bytes);
  if (invalid == std::string::npos) return "";
  return "the document holds text that is not UTF-8 (at byte " + std::to_string(invalid) + ")";
}

bool ParamSave(cPARAMBASE2& store, const AnsiString& path, bool makeBackup) {
  try {
    // A deeper document would grow with the square of its depth when indented.
    if (ParamNestsTooDeep(store.Document)) {
      store.ErrorText = "Could not save file " + path + ": " + ParamTooDeepText();
      return false;
    }
    // Checked whole before the old file is touched: text read from a file in
    // another code page that did not say so would make it unreadable to all.
    const std::string bytes = ParamBytes(store);
    const AnsiString problem = ParamBytesProblem(bytes);
    if (!problem.empty()) {
      store.ErrorText = "Could not save file " + path + ": " + problem + "; nothing was changed";
      return false;
    }
    return SaveWithBackup(
        path,
        [&bytes](TStream& out) {
          out.WriteBuffer(bytes.data(), bytes.size());
          return true;
        },
        makeBackup, store.ErrorText);
  } catch (const std::exception& e) {
    store.ErrorText = e.what();
    return false;
  }
}

std::string ParamBytes(const cPARAMBASE2& store) {
  TMemoryStream out;
  WriteDocument(store.Document, out);
  return out.Bytes();
}

bool ParamSaveBytes(const AnsiString& path, const std::string& bytes, AnsiString& error) {
  try {
    return SaveWithBackup(
        path,
        [&bytes](TStream& out) {
          out.WriteBuffer(bytes.data(), bytes.size());
          return true;
        },
        true, error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

AnsiString ParamBackupPath(const AnsiString& path, long number) {
  return WideToAnsi(sBACKUPNAME(AnsiToWide(path)).Numbered(number));
}

long ParamNewestBackup(const AnsiString& path) {
  return HighestBackupNumber(sBACKUPNAME(LongPathForm(AnsiToWide(path))));
}

AnsiString ParamNewestBackupPath(const AnsiString& path) {
  const sNEWESTBACKUP newest = NewestBackup(sBACKUPNAME(LongPathForm(AnsiToWide(path))));
  if (newest.number <= 0) return "";
  const AnsiString folder = ExtractFileDir(path);
  return (folder.empty() ? AnsiString() : folder + "\\") + WideToAnsi(newest.name);
}
