// Saving the parameter document: numbered backup of the old file, then the
// new document written beside it and swapped in only once it is complete.
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <vector>

#include "paramstore/param_store.h"
#include "support/file_utils.h"
#include "support/text_convert.h"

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
  std::wstring backup = prefix + base + std::to_wstring(highest + 1) + ext;
  CopyFileW(wpath.c_str(), backup.c_str(), TRUE);
}

// Writes the document into a new file in the folder; "" when that failed.
std::wstring WriteBeside(const pugi::xml_document& document, const std::wstring& folder) {
  wchar_t temp[MAX_PATH + 1] = {0};
  if (!GetTempFileNameW(folder.empty() ? L"." : folder.c_str(), L"mvx", 0, temp)) return L"";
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

}  // namespace

bool ParamSave(cPARAMBASE2& store, const AnsiString& path, bool makeBackup) {
  try {
    const bool exists = FileExists(path);
    if (exists && makeBackup) MakeNumberedBackup(path);
    const AnsiString folder = ExtractFileDir(path);
    if (!exists && !folder.empty()) ForceDirectories(folder);

    // A read-only file is protected on purpose; Windows would refuse to
    // replace it and so do we, whatever the file system lets a rename do.
    const DWORD attributes = GetFileAttributesW(AnsiToWide(path).c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    std::wstring temp = readOnly ? L"" : WriteBeside(store.Document, AnsiToWide(folder));
    if (temp.empty() ||
        !MoveFileExW(temp.c_str(), AnsiToWide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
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
