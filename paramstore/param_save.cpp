// Saving the parameter document: numbered backup of the old file, then the
// new document written beside it and swapped in only once it is complete.
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

#include "paramstore/param_store.h"
#include "paramstore/safe_save.h"
#include "support/file_utils.h"
#include "support/text_convert.h"

namespace {

// The prefix of a backup copy until it is complete and gets its number.
const wchar_t kPartialBackupPrefix[] = L"mvb";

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

}  // namespace

bool ParamSave(cPARAMBASE2& store, const AnsiString& path, bool makeBackup) {
  try {
    const AnsiString folder = ExtractFileDir(path);
    RemoveSaveLeftovers(AnsiToWide(folder), kPartialBackupPrefix);
    const bool exists = FileExists(path);
    if (exists && makeBackup) MakeNumberedBackup(path);
    if (!exists && !folder.empty()) ForceDirectories(folder);

    AnsiString reason;  // the suite's programs show a save's failure by the file's name alone
    const bool saved = SaveFileSafely(
        path,
        [&store](TStream& out) {
          cXML_MS_SAVER saver(out);
          cXML_MS_SAVER::Save(store.Document, saver);
          return saver.success();
        },
        reason);
    if (!saved) {
      store.ErrorText = "Could not save file " + path;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    store.ErrorText = e.what();
    return false;
  }
}
