/*
 * Checks a folder against the archive's items below one top name. The folder is first listed into
 * a map keyed by each file's uppercased relative path. Each archive item found in the map is
 * erased from it and compared byte for byte through an open handle. An item not found is missing,
 * and whatever stays in the map is extra. sFOLDERDIFF::Text turns the four lists into one line.
 */
#include "support/archive/folder_compare.h"

#include <windows.h>

#include <map>

#include "platform/scoped_win.h"
#include "text/text_convert.h"

namespace {

// Windows compares names without regard to case.
std::wstring Key(const std::wstring& path) {
  std::wstring key = path;
  // The path is uppercased in place for the map key, and the original spelling is kept as the
  // value for reporting.
  if (!key.empty()) CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// Every file below folder, by its relative path; links are listed, not entered.
bool ListFilesBelow(const std::wstring& folder, const std::wstring& relative, int depth,
                    std::map<std::wstring, std::wstring>& files) {
  // More than 256 levels fails the listing, which the caller reports as ZR_READ.
  if (depth > 256) return false;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  // Only ERROR_FILE_NOT_FOUND counts as nothing to list; any other failure fails the listing.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  const cFINDHANDLE owner(h);
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
    // A reparse point, even one that is a folder, is recorded as a file and is not entered.
    const bool link = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link) {
      if (!ListFilesBelow(folder + L"\\" + name, path, depth + 1, files)) return false;
    } else {
      files[Key(path)] = path;
    }
  } while (FindNextFileW(h, &found));
  return true;
}

}  // namespace

AnsiString sFOLDERDIFF::Text(size_t most) const {
  AnsiString text;
  size_t shown = 0, all = 0;
  const auto add = [&](const std::vector<std::wstring>& paths, const char* what) {
    for (const std::wstring& path : paths) {
      ++all;
      // Paths past most still count in all, so six paths with most at 4 show four, then " and 2
      // more".
      if (shown == most) continue;
      text += (shown++ ? "; " : "") + WideToAnsi(path) + " " + what;
    }
  };
  add(changed, "changed");
  add(missing, "missing");
  add(extra, "extra");
  add(inUse, "in use");
  if (all > shown) text += StrFormat(" and %u more", static_cast<unsigned>(all - shown));
  return text;
}

int CompareFolderWithArchive(cZIPARCHIVE& zip, int count, const std::wstring& folder, const std::wstring& top,
                             sFOLDERDIFF& diff) {
  diff = sFOLDERDIFF{};
  std::map<std::wstring, std::wstring> onDisk;
  if (!ListFilesBelow(folder, L"", 0, onDisk)) return ZR_READ;
  for (int i = 0; i < count; ++i) {
    std::vector<std::wstring> parts;
    unsigned long long size = 0;
    const int r = zip.ItemParts(i, parts, size);
    if (r == ZR_NOFILE) continue;  // a folder item, or one the unpacking refuses anyway
    if (r != ZR_OK) return r;
    // An item needs the top part and at least one more. {"php8","ext","a.dll"} becomes
    // "ext\a.dll".
    if (parts.size() < 2 || !SameName(parts[0], top)) continue;
    std::wstring relative;
    for (size_t p = 1; p < parts.size(); ++p) relative += (p > 1 ? L"\\" : L"") + parts[p];
    const auto there = onDisk.find(Key(relative));
    if (there == onDisk.end()) {
      if (size != 0) diff.missing.push_back(relative);
      continue;
    }
    // The entry is erased before the open, so a file that cannot be opened is reported once and
    // not also as extra.
    onDisk.erase(there);
    // Shared for reading only: nobody may write it while it is compared, and
    // one that another program holds open for writing cannot be opened so.
    HANDLE file = CreateFileW((folder + L"\\" + relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_SHARING_VIOLATION) diff.inUse.push_back(relative);
      else diff.changed.push_back(relative);
      continue;
    }
    cAUTOHANDLE owner(&file);
    bool same = false;
    const int compared = zip.CompareItem(i, file, same);
    // A failed comparison ends the whole run with its code, and diff keeps what was found so far.
    if (compared != ZR_OK) return compared;
    if (!same) diff.changed.push_back(relative);
  }
  for (const auto& [key, path] : onDisk) diff.extra.push_back(path);
  return ZR_OK;
}
