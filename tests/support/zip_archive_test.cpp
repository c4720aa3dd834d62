// The zip layer on real archives built by the test: names cleaned so that
// nothing lands outside the base folder, and failures named by their texts.
#include <gtest/gtest.h>

#include "support/text_convert.h"
#include "support/zip_archive.h"
#include "tests/common/test_support.h"
#include "tests/common/zip_builder.h"

using namespace rxtest;

// Each pair is a stored name and its expected cleaned form. Drive prefixes, leading separators and
// whole ".." parts are dropped, and either separator counts. "a..b" stays as it is because only a
// part that is exactly ".." is a parent step. Surviving separators keep their original form.
TEST(ZipNames, DrivesLeadingSeparatorsAndParentStepsGo) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"php8/php.exe", L"php8/php.exe"},
      {L"../x", L"x"},
      {L"..\\x", L"x"},
      {L"php8/../../x", L"x"},
      {L"a/..\\b/../c", L"c"},
      {L"C:\\x", L"x"},
      {L"c:/d:/x", L"x"},
      {L"/x", L"x"},
      {L"\\\\server\\share\\x", L"server\\share\\x"},
      {L"../../..", L""},
      {L"..", L""},
      {L"a/..", L""},
      {L"C:", L""},
      {L"/..\\C:\\../x", L"x"},
      {L"a..b/c", L"a..b/c"},
  };
  // The stored name goes to the failure message as UTF-8, so a failing case can be told apart from
  // the others.
  for (const auto& [stored, clean] : cases) EXPECT_EQ(CleanZipItemName(stored), clean) << WideToUtf8(stored);
}

TEST(ZipArchive, HostileItemsStayInsideTheBaseFolder) {
  TempDir dir;
  const AnsiString base = dir / "base";
  CreateDirectoryW(AnsiToWide(base).c_str(), nullptr);
  const AnsiString archive = dir / "hostile.zip";
  // Nine items: six hostile names, one file with the normal name php.exe, one empty file and one
  // 5000-byte file.
  ASSERT_TRUE(BuildZip(archive, {{"php8/php.exe", "exe"},
                                 {"../up1", "1"},
                                 {"..\\up2", "2"},
                                 {"php8/../../up3", "3"},
                                 {"C:\\up4", "4"},
                                 {"/up5", "5"},
                                 {"\\\\server\\share\\up6", "6"},
                                 {"php8/empty.txt", ""},
                                 {"php8/stored.bin", std::string(5000, '\x7f'), false}}));
  cZIPARCHIVE zip;
  ASSERT_TRUE(zip.Open(archive));
  int count = 0;
  ASSERT_EQ(zip.ItemCount(count), ZR_OK);
  ASSERT_EQ(count, 9);
  ASSERT_EQ(zip.SetBaseFolder(AnsiToWide(base)), ZR_OK);
  for (int i = 0; i < count; ++i) {
    AnsiString name;
    unsigned long long size = 0;
    ASSERT_EQ(zip.GetItem(i, name, size), ZR_OK);
    // Zero-size items, here php8/empty.txt, are never unpacked, so no check is made for them.
    if (size) {
      EXPECT_EQ(zip.UnpackItem(i), ZR_OK) << name;
    }
  }
  EXPECT_EQ(ReadFileBytes(base + "\\php8\\php.exe"), "exe");
  // Adding 2 to up skips the letters "up", so the file "up1" is expected to hold "1".
  for (const char* up : {"up1", "up2", "up3", "up4", "up5"}) EXPECT_EQ(ReadFileBytes(base + "\\" + up), up + 2) << up;
  // The UNC prefix loses only its leading separators, so the server and share names become folders
  // under base.
  EXPECT_EQ(ReadFileBytes(base + "\\server\\share\\up6"), "6");
  EXPECT_EQ(ReadFileBytes(base + "\\php8\\stored.bin"), std::string(5000, '\x7f'));
  // Nothing beside the base folder but the archive itself.
  EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"hostile.zip"});
}

TEST(ZipArchive, BrokenArchivesAndUnwritableItemsGiveTheirTexts) {
  TempDir dir;
  const AnsiString base = dir / "base";
  CreateDirectoryW(AnsiToWide(base).c_str(), nullptr);

  cZIPARCHIVE zip;
  // Open fails on a missing file, an empty path and a text that is not an archive.
  EXPECT_FALSE(zip.Open(dir / "missing.zip"));
  EXPECT_FALSE(zip.Open(""));
  WriteFileBytes(dir / "text.zip", "this is not a zip file at all");
  EXPECT_FALSE(zip.Open(dir / "text.zip"));

  ASSERT_TRUE(BuildZip(dir / "good.zip", {{"a.txt", std::string(100000, 'a')}, {"b.txt", "b"}}));
  const std::string good = ReadFileBytes(dir / "good.zip");
  // The central directory intact, the first item's data damaged.
  std::string damaged = good;
  for (size_t i = 60; i < 90; ++i) damaged[i] = '\x55';
  WriteFileBytes(dir / "damaged.zip", damaged);
  // Open still succeeds, so the damage shows only when UnpackItem reads the item.
  ASSERT_TRUE(zip.Open(dir / "damaged.zip"));
  ASSERT_EQ(zip.SetBaseFolder(AnsiToWide(base)), ZR_OK);
  EXPECT_EQ(ZipResultText(zip.UnpackItem(0)), "Zipfile is corrupt or not a zipfile");
  zip.Close();
  // A zip's central directory sits at its end, so keeping only the first half removes it and Open
  // fails.
  WriteFileBytes(dir / "truncated.zip", good.substr(0, good.size() / 2));
  EXPECT_FALSE(zip.Open(dir / "truncated.zip"));

  // A folder where the item's file should go.
  ASSERT_TRUE(zip.Open(dir / "good.zip"));
  ASSERT_EQ(zip.SetBaseFolder(AnsiToWide(base)), ZR_OK);
  // A folder named b.txt blocks item 1's file; item 0 must still unpack afterwards, so one failed
  // item does not stop later ones.
  CreateDirectoryW(AnsiToWide(base + "\\b.txt").c_str(), nullptr);
  EXPECT_EQ(ZipResultText(zip.UnpackItem(1)), "Couldn't create/open file");
  EXPECT_EQ(zip.UnpackItem(0), ZR_OK);
  // A base folder that does not exist gives the same text as an item file that cannot be opened.
  EXPECT_EQ(ZipResultText(zip.SetBaseFolder(AnsiToWide(dir / "nowhere"))), "Couldn't create/open file");
  EXPECT_EQ(ZipResultText(99), "unknown zip result code");
  EXPECT_EQ(ZipResultText(ZR_FLATE), "Zip-bug: an internal error during flation");
}
