// The zip layer on real archives built by the test: names cleaned so that
// nothing lands outside the base folder, and failures named by their texts.
#include <gtest/gtest.h>

#include <iterator>

#include "support/archive/zip_archive.h"
#include "tests/common/test_support.h"
#include "tests/common/zip_builder.h"
#include "text/text_convert.h"

using namespace rxtest;

TEST(ZipArchive, HostileItemsStayInsideTheBaseFolder) {
  TempDir dir;
  const AnsiString base = dir / "base";
  CreateDirectoryW(AnsiToWide(base).c_str(), nullptr);
  const AnsiString archive = dir / "hostile.zip";
  // Items climb out with ".." in either slash, or start with a drive, a root or a UNC share; the
  // unpacked tree must keep each of them under base.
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
  // All nine items are listed, the empty one included.
  ASSERT_EQ(count, 9);
  ASSERT_EQ(zip.SetBaseFolder(AnsiToWide(base)), ZR_OK);
  for (int i = 0; i < count; ++i) {
    AnsiString name;
    unsigned long long size = 0;
    ASSERT_EQ(zip.GetItem(i, name, size), ZR_OK);
    // Items of size 0 are skipped, so empty.txt is not unpacked here.
    if (size) {
      EXPECT_EQ(zip.UnpackItem(i), ZR_OK) << name;
    }
  }
  EXPECT_EQ(ReadFileBytes(base + "\\php8\\php.exe"), "exe");
  // up + 2 skips "up" in the name, so "up1" expects the content "1"; each escaping name lands
  // directly in base.
  for (const char* up : {"up1", "up2", "up3", "up4", "up5"}) EXPECT_EQ(ReadFileBytes(base + "\\" + up), up + 2) << up;
  // The UNC prefix becomes plain folders, server\share, below base.
  EXPECT_EQ(ReadFileBytes(base + "\\server\\share\\up6"), "6");
  EXPECT_EQ(ReadFileBytes(base + "\\php8\\stored.bin"), std::string(5000, '\x7f'));
  // Nothing beside the base folder but the archive itself.
  EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"hostile.zip"});
}

namespace {
// What reached this Wine prefix's serial and printer ports, which lead to
// plain files (scripts/lib/wine.sh); empty when nothing did. The files are
// read by their own names: a path ending in "com1" would open the port.
std::string DeviceBytes() {
  char prefix[MAX_PATH] = {0};
  if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix)) return "";
  std::string all;
  // Opening the ports themselves would send bytes to them, so each port's backing file is read by
  // its own name instead.
  for (const char* d : {"com1", "com2", "com9", "lpt1", "lpt2", "lpt9"}) {
    // WINEPREFIX holds a Unix path; Z: followed by that path, with its slashes turned to
    // backslashes below, reaches it from the Windows side.
    AnsiString path = AnsiString("Z:") + prefix + "\\device-files\\port-" + d;
    for (char& c : path)
      if (c == '/') c = '\\';
    all += ReadFileBytes(path);
  }
  return all;
}
}  // namespace

TEST(ZipArchive, ItemsThatWouldReachADeviceOrBeRenamedAreNotWritten) {
  char prefix[MAX_PATH] = {0};
  // Without the prefix no port leads to a file, so a write to a device could not be seen, and the
  // test is skipped.
  if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix)) GTEST_SKIP() << "needs the ports of a Wine prefix";
  TempDir dir;
  const AnsiString base = dir / "base";
  CreateDirectoryW(AnsiToWide(base).c_str(), nullptr);
  std::string up40, back40;
  // Forty levels of ".." in each slash style must still be clamped to base, as deep1 and deep2
  // show below.
  for (int i = 0; i < 40; ++i) up40 += "../", back40 += "..\\";
  // 5 plus 1100 characters makes a name too long to be written, so it is refused rather than cut
  // short.
  const std::string longName = "php8/" + std::string(1100, 'n');
  struct Case {
    std::string name;
    int result;
  };
  // Device names are refused with or without an extension and as a folder; names of dots only,
  // parts ending in a dot or a blank, and a colon after a folder are refused too, while "x:y" at
  // the root loses its drive and lands as base\y.
  const Case cases[] = {
      {"php8/COM1", ZR_NOFILE},
      {"php8/ext/com1.txt", ZR_NOFILE},
      {"php8/LPT1", ZR_NOFILE},
      {"php8/lpt2.ini", ZR_NOFILE},
      {"php8/Com9/x.dll", ZR_NOFILE},
      {"LPT1/x", ZR_NOFILE},
      {"\\\\.\\COM1", ZR_NOFILE},
      {"...", ZR_NOFILE},
      {"....", ZR_NOFILE},
      {"php8/.../x", ZR_NOFILE},
      {"a./b", ZR_NOFILE},
      {"b /c", ZR_NOFILE},
      {"php8/x:y", ZR_NOFILE},
      {longName, ZR_NOFILE},
      {"x:y", ZR_OK},
      {up40 + "deep1", ZR_OK},
      {back40 + "deep2", ZR_OK},
      {"php8/php.exe", ZR_OK},
  };
  std::vector<sZIPITEM> items;
  // Each item's content is "bytes for " plus the first 20 characters of its name, so forty "../"
  // give "bytes for ../../../../../../..".
  for (const Case& c : cases) items.push_back({c.name, "bytes for " + c.name.substr(0, 20)});
  const AnsiString archive = dir / "hostile.zip";
  ASSERT_TRUE(BuildZip(archive, items));
  // The ports are read before unpacking, so only bytes sent during this test count.
  const std::string portsBefore = DeviceBytes();
  cZIPARCHIVE zip;
  ASSERT_TRUE(zip.Open(archive));
  ASSERT_EQ(zip.SetBaseFolder(AnsiToWide(base)), ZR_OK);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    AnsiString name;
    unsigned long long size = 0;
    ASSERT_EQ(zip.GetItem(i, name, size), ZR_OK);
    EXPECT_EQ(name, cases[i].name);  // whole, however long
    EXPECT_EQ(zip.UnpackItem(i), cases[i].result) << cases[i].name.substr(0, 40);
  }
  // No refused name reached a port.
  EXPECT_EQ(DeviceBytes(), portsBefore);
  EXPECT_EQ(ReadFileBytes(base + "\\y"), "bytes for x:y");
  EXPECT_EQ(ReadFileBytes(base + "\\deep1"), "bytes for " + up40.substr(0, 20));
  EXPECT_EQ(ReadFileBytes(base + "\\deep2"), "bytes for " + back40.substr(0, 20));
  EXPECT_EQ(ReadFileBytes(base + "\\php8\\php.exe"), "bytes for php8/php.exe");
  EXPECT_EQ(ListFiles(base + "\\php8"), std::vector<AnsiString>{"php.exe"});
  // Only the four accepted items exist; a refused item leaves neither a file nor a folder behind.
  EXPECT_EQ(ListFiles(base), (std::vector<AnsiString>{"deep1", "deep2", "y"}));
  EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"hostile.zip"});
}

// The texts a technician meets in a box or the logbook, spelt as the suite's
// zip layer spells them ("Culdn't" included), and a code the layer does not know.
TEST(ZipArchive, TheTextsTechniciansMeet) {
  const struct {
    int result;
    const char* text;
  } cases[] = {
      {ZR_OK, "Success"},
      {ZR_NODUPH, "Culdn't duplicate handle"},
      {ZR_NOFILE, "Couldn't create/open file"},
      {ZR_WRITE, "Error writing to file"},
      {ZR_CORRUPT, "Zipfile is corrupt or not a zipfile"},
      {ZR_READ, "Error reading file"},
      {-1, "unknown zip result code"},
      {ZR_FLATE + 1, "unknown zip result code"},
  };
  // ZipResultText maps each known code to its text, and any code outside them to one fallback
  // text.
  for (const auto& c : cases) EXPECT_EQ(ZipResultText(c.result), c.text) << c.result;
}

TEST(ZipArchive, BrokenArchivesAndUnwritableItemsGiveTheirTexts) {
  TempDir dir;
  const AnsiString base = dir / "base";
  CreateDirectoryW(AnsiToWide(base).c_str(), nullptr);

  cZIPARCHIVE zip;
  // Open refuses a missing file, an empty path and a file that is no zip.
  EXPECT_FALSE(zip.Open(dir / "missing.zip"));
  EXPECT_FALSE(zip.Open(""));
  WriteFileBytes(dir / "text.zip", "this is not a zip file at all");
  EXPECT_FALSE(zip.Open(dir / "text.zip"));

  ASSERT_TRUE(BuildZip(dir / "good.zip", {{"a.txt", std::string(100000, 'a')}, {"b.txt", "b"}}));
  const std::string good = ReadFileBytes(dir / "good.zip");
  // The central directory intact, the first item's data damaged.
  std::string damaged = good;
  // Bytes 60 to 89 are set to 0x55; the archive still opens, and only unpacking item 0 meets the
  // damage.
  for (size_t i = 60; i < 90; ++i) damaged[i] = '\x55';
  WriteFileBytes(dir / "damaged.zip", damaged);
  ASSERT_TRUE(zip.Open(dir / "damaged.zip"));
  ASSERT_EQ(zip.SetBaseFolder(AnsiToWide(base)), ZR_OK);
  EXPECT_EQ(ZipResultText(zip.UnpackItem(0)), "Zipfile is corrupt or not a zipfile");
  zip.Close();
  // Half the file lacks the central directory a zip keeps at its end, so Open fails.
  WriteFileBytes(dir / "truncated.zip", good.substr(0, good.size() / 2));
  EXPECT_FALSE(zip.Open(dir / "truncated.zip"));

  // A folder where the item's file should go.
  ASSERT_TRUE(zip.Open(dir / "good.zip"));
  ASSERT_EQ(zip.SetBaseFolder(AnsiToWide(base)), ZR_OK);
  // A folder named b.txt blocks item 1, yet item 0 still unpacks afterwards: one failed item
  // leaves the archive usable.
  CreateDirectoryW(AnsiToWide(base + "\\b.txt").c_str(), nullptr);
  EXPECT_EQ(ZipResultText(zip.UnpackItem(1)), "Couldn't create/open file");
  EXPECT_EQ(zip.UnpackItem(0), ZR_OK);
  // A base folder that does not exist is refused with the same code as a file that cannot be
  // opened.
  EXPECT_EQ(ZipResultText(zip.SetBaseFolder(AnsiToWide(dir / "nowhere"))), "Couldn't create/open file");
  EXPECT_EQ(ZipResultText(99), "unknown zip result code");
  EXPECT_EQ(ZipResultText(ZR_FLATE), "Zip-bug: an internal error during flation");
}
