// A folder on the disk against the archive that would make it: what the
// unpacking step trusts a runtime found in place by.
#include <gtest/gtest.h>

#include "support/archive/folder_compare.h"
#include "support/files/file_utils.h"
#include "tests/common/test_support.h"
#include "tests/common/zip_builder.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// The diff lists hold wide paths; converting them lets each be compared with the AnsiString lists
// of the cases.
std::vector<AnsiString> Ansi(const std::vector<std::wstring>& paths) {
  std::vector<AnsiString> out;
  for (const std::wstring& path : paths) out.push_back(WideToAnsi(path));
  return out;
}

}  // namespace

TEST(FolderCompare, EachDifferenceIsNamedAndOnlyTheArchivesOwnFolderCounts) {
  TempDir dir;
  const AnsiString archive = dir / "php8x64.zip";
  // The archive has a directory entry, an empty item and a file outside php8; only items under
  // php8 are compared, so readme-php.txt is never reported.
  ASSERT_TRUE(BuildZip(archive, {{"php8/", ""},
                                 {"php8/php.exe", "MZ php"},
                                 {"php8/ext/php_curl.dll", std::string(100000, 'c')},
                                 {"php8/php.ini", "ini"},
                                 {"php8/empty.txt", ""},
                                 {"readme-php.txt", "beside the runtime: not compared"}}));
  struct Case {
    const char* name;
    std::function<void(const AnsiString& folder)> change;
    // Default members let a case fill only the leading lists it needs, as {"ext\\php_curl.dll"}
    // fills changed alone.
    std::vector<AnsiString> changed = {}, missing = {}, extra = {}, inUse = {};
  };
  // Set by the last case's change and closed right after its comparison, so the file is held only
  // while it is compared.
  HANDLE held = INVALID_HANDLE_VALUE;
  const Case cases[] = {
      {"the same files, names in another case, an empty item left out", nullptr, {}, {}, {}, {}},
      {"one byte changed at the end of a large file",
       [](const AnsiString& f) { WriteFileBytes(f + "\\ext\\php_curl.dll", std::string(99999, 'c') + "C"); },
       {"ext\\php_curl.dll"}},
      {"a file longer than the item", [](const AnsiString& f) { WriteFileBytes(f + "\\php.ini", "ini;more"); },
       {"php.ini"}},
      {"a file missing and one more",
       [](const AnsiString& f) {
         DeleteFileW(AnsiToWide(f + "\\php.ini").c_str());
         WriteFileBytes(f + "\\ext\\php_evil.dll", "MZ");
       },
       {}, {"php.ini"}, {"ext\\php_evil.dll"}},
      {"a file another program holds open for writing",
       [&held](const AnsiString& f) {
         // The sharing flags still let the compare read the file, yet it must be listed as in use
         // rather than as changed.
         held = CreateFileW(AnsiToWide(f + "\\php.exe").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
       },
       {}, {}, {}, {"php.exe"}},
  };
  for (const Case& c : cases) {
    // Each case starts from the same folder: PHP.exe and EXT differ in case from the archive and
    // empty.txt is absent, and the first case expects that still to count as equal.
    const AnsiString folder = dir / "php8";
    RemoveTree(AnsiToWide(folder));
    ASSERT_TRUE(ForceDirectories(folder + "\\EXT"));
    WriteFileBytes(folder + "\\PHP.exe", "MZ php");
    WriteFileBytes(folder + "\\EXT\\php_curl.dll", std::string(100000, 'c'));
    WriteFileBytes(folder + "\\php.ini", "ini");
    if (c.change) c.change(folder);
    cZIPARCHIVE zip;
    ASSERT_TRUE(zip.Open(archive));
    int count = 0;
    ASSERT_EQ(zip.ItemCount(count), ZR_OK);
    sFOLDERDIFF diff;
    // L"php8" is the folder inside the archive that is matched against the disk folder.
    EXPECT_EQ(CompareFolderWithArchive(zip, count, AnsiToWide(folder), L"php8", diff), ZR_OK) << c.name;
    zip.Close();
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held), held = INVALID_HANDLE_VALUE;
    // A listed name is as the disk writes it; compared names ignore case.
    for (auto* list : {&diff.changed, &diff.missing, &diff.extra, &diff.inUse})
      for (std::wstring& path : *list) CharLowerBuffW(&path[0], static_cast<DWORD>(path.size()));
    EXPECT_EQ(Ansi(diff.changed), c.changed) << c.name;
    EXPECT_EQ(Ansi(diff.missing), c.missing) << c.name;
    EXPECT_EQ(Ansi(diff.extra), c.extra) << c.name;
    EXPECT_EQ(Ansi(diff.inUse), c.inUse) << c.name;
    // Equal must be true exactly when all four lists are empty.
    EXPECT_EQ(diff.Equal(), c.changed.empty() && c.missing.empty() && c.extra.empty() && c.inUse.empty()) << c.name;
  }
}

TEST(FolderCompare, TheTextNamesTheFirstFewAndCountsTheRest) {
  sFOLDERDIFF diff;
  diff.changed = {L"php.exe"};
  diff.missing = {L"php.ini"};
  diff.extra = {L"a.dll", L"b.dll", L"c.dll"};
  // Of five entries, four are named in the order changed, missing, extra, and the fifth is counted
  // as "1 more".
  EXPECT_EQ(diff.Text(), "php.exe changed; php.ini missing; a.dll extra; b.dll extra and 1 more");
}
