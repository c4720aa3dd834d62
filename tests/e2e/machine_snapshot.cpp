/*
 * Records a file tree or a registry subtree as a map from path to a short description, so two
 * takes of the same machine can be compared. AddFiles and AddValues walk recursively and fill one
 * shared Snapshot; FilesBelow and RegistryBelow lowercase their folder lists and start the walks
 * at depth 0. Folders and keys get their own entries ending in a backslash, so an empty one that
 * appears or goes is still seen. Differences then compares two such maps.
 */
#include "tests/e2e/machine_snapshot.h"

#include <algorithm>
#include <cwctype>

#include "platform/scoped_win.h"
#include "support/archive/sha256.h"
#include "text/text_convert.h"

namespace rxtest {

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

void AddFiles(const std::wstring& folder, const std::vector<std::wstring>& skip,
              const std::vector<std::wstring>& byTime, bool timed, Snapshot& into, int depth) {
  if (depth > 64) return;  // no tree of a test machine is deeper; a loop of links is not followed forever
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  const cFINDHANDLE owner(h);
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    // The skip and byTime lists were lowercased by FilesBelow, so matching here ignores case.
    if (std::find(skip.begin(), skip.end(), Lower(path)) != skip.end()) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      into[WideToUtf8(path) + "\\"] = "folder";
      // Once a folder is in byTime, `timed` is passed down, so everything below it is also taken
      // by time.
      const bool below = timed || std::find(byTime.begin(), byTime.end(), Lower(path)) != byTime.end();
      // A reparse point is recorded as a folder but not entered, so a link never pulls its target
      // into the take.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        AddFiles(path, skip, byTime, below, into, depth + 1);
      continue;
    }
    // The size is rebuilt from its two 32-bit halves: high 1 and low 5 give 4294967301.
    const unsigned long long size = (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    std::string how;
    if (timed) {
      how = std::to_string(found.ftLastWriteTime.dwHighDateTime) + "." +
            std::to_string(found.ftLastWriteTime.dwLowDateTime);
    } else {
      AnsiString error;
      // A file that cannot be read gets a fixed text, so it compares equal between takes while it
      // stays unreadable.
      if (!Sha256OfFile(path, how, error)) how = "unreadable";
    }
    into[WideToUtf8(path)] = std::to_string(size) + " " + how;
  } while (FindNextFileW(h, &found));
}

void AddValues(HKEY root, const std::wstring& key, REGSAM view, Snapshot& into, int depth) {
  if (depth > 64) return;
  cREGKEY owner;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, owner.Receive()) != ERROR_SUCCESS) return;
  const HKEY opened = owner.Get();
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD nameSize = 16384, type = 0, size = 0;
    // This first call passes no buffer and only learns the data's size. The second call reads the
    // bytes, after nameSize is reset because the first call overwrote it.
    if (RegEnumValueW(opened, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    nameSize = 16384;
    if (RegEnumValueW(opened, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
      break;
    data.resize(size);
    std::string shown = std::to_string(type) + ":";
    // Each byte becomes two lowercase hex digits after the type: type 1 with bytes 0x41 0x00 gives
    // "1:4100".
    for (unsigned char c : data) shown += "0123456789abcdef"[c >> 4], shown += "0123456789abcdef"[c & 15];
    into[WideToUtf8(key + L"\\" + name)] = shown;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameSize = 256;
    if (RegEnumKeyExW(opened, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::wstring sub = key + L"\\" + name;
    into[WideToUtf8(sub) + "\\"] = "key";
    AddValues(root, sub, view, into, depth + 1);
  }
}

}  // namespace

Snapshot FilesBelow(const std::wstring& root, const std::vector<std::wstring>& skip,
                    const std::vector<std::wstring>& byTime) {
  std::vector<std::wstring> skipped, timed;
  for (const std::wstring& s : skip) skipped.push_back(Lower(s));
  for (const std::wstring& s : byTime) timed.push_back(Lower(s));
  Snapshot files;
  AddFiles(root, skipped, timed, false, files, 0);
  return files;
}

Snapshot RegistryBelow(HKEY root, const std::wstring& key, REGSAM view) {
  Snapshot values;
  AddValues(root, key, view, values, 0);
  return values;
}

std::string Differences(const Snapshot& before, const Snapshot& after) {
  std::string lines;
  // Both maps are ordered, so "-" and "~" lines come in path order, followed by all "+" lines.
  for (const auto& [what, how] : before) {
    const auto now = after.find(what);
    if (now == after.end()) lines += "- " + what + "\n";
    else if (now->second != how) lines += "~ " + what + "\n";
  }
  for (const auto& [what, how] : after)
    if (!before.count(what)) lines += "+ " + what + "\n";
  return lines;
}

}  // namespace rxtest
