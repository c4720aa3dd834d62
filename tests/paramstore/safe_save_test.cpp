// Replacing a file: the old one whole or the new one whole, never a part.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "paramstore/param_store.h"
#include "paramstore/safe_save.h"
#include "platform/system_calls.h"
#include "tests/common/test_support.h"
#include "tests/paramstore/aged_file.h"
#include "text/text_convert.h"

using namespace rxtest;

// Each case sets up its own way for the save to fail, runs SaveFileSafely, then checks three
// things: the error names the cause, file.txt still holds the old content, and the folder holds
// nothing but file.txt.
TEST(SaveFileSafely, AFailureLeavesTheOldFileAndNoTemporaryFileAndSaysWhy) {
  const std::string original = "old content";
  const std::string fresh(1000, 'n');
  // A writer that writes all 1000 bytes and succeeds, so in the cases that use it the failure has
  // to come from the file system or from an overridden call.
  const SafeSaveWriter whole = [&](TStream& out) {
    out.WriteBuffer(fresh.data(), fresh.size());
    return true;
  };
  // Set only by the "held open" case's prepare, and closed after each save so the checks and the
  // folder's removal can reach the file.
  HANDLE held = INVALID_HANDLE_VALUE;
  struct Case {
    const char* name;
    std::function<AnsiString(TempDir&)> prepare;  // gives the path to save to
    SafeSaveWriter write;
    const char* reason;                               // a part of the error
    // Left as nullptr in most cases, which then fail through real file state; only the last two
    // cases replace a system call.
    std::function<void(sSYSCALLS&)> fails = nullptr;  // the call that fails, where Windows does
  };
  const Case cases[] = {
      {"writer gives up half-way", [&](TempDir& d) { return d / "file.txt"; },
       [&](TStream& out) {
         // Half the bytes are written before the writer returns false, so the test shows that a
         // partial write never reaches file.txt.
         out.WriteBuffer(fresh.data(), fresh.size() / 2);
         return false;
       },
       "file.txt"},
      {"stream error half-way",  // a full disk
       [&](TempDir& d) { return d / "file.txt"; },
       [&](TStream& out) -> bool {
         out.WriteBuffer(fresh.data(), fresh.size() / 2);
         // The writer throws after half the bytes; SaveFileSafely must catch it and return false
         // with a reason, since the EXPECT_FALSE below would not see an escaping exception.
         throw EStreamError("disk full");
       },
       "file.txt"},
      {"read-only file",
       [&](TempDir& d) {
         // The existing file is made read-only; the loop clears the attribute again before reading
         // it back.
         SetFileAttributesW(AnsiToWide(d / "file.txt").c_str(), FILE_ATTRIBUTE_READONLY);
         return d / "file.txt";
       },
       whole, "read-only"},
      {"held open by another program",
       [&](TempDir& d) {
         // Share mode 0 means no other handle can open the file, including the save's, until the
         // handle is closed after the save.
         held = CreateFileW(AnsiToWide(d / "file.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         return d / "file.txt";
       },
       whole, "file.txt"},
      {"folder missing", [&](TempDir& d) { return d / "gone\\file.txt"; }, whole, "gone"},
      {"a folder in the file's place",
       [&](TempDir& d) {
         // The target path names a directory, so the save cannot put a file there and must name
         // "sub" in its error.
         CreateDirectoryW(AnsiToWide(d / "sub").c_str(), nullptr);
         return d / "sub";
       },
       whole, "sub"},
      {"no file name", [&](TempDir& d) { return d / ""; }, whole, "file name"},
      {"the written bytes cannot be flushed",  // the disk went away
       [&](TempDir& d) { return d / "file.txt"; }, whole, "Could not write the new content",
       [](sSYSCALLS& calls) {
         calls.saveFiles.flush = [](HANDLE) {
           SetLastError(ERROR_DEVICE_NOT_CONNECTED);
           return FALSE;
         };
       }},
      {"the swap fails once the old file has moved aside", [&](TempDir& d) { return d / "file.txt"; }, whole,
       "Could not replace",
       [](sSYSCALLS& calls) {
         // The replaced call moves the old file to the backup name and only then fails, so the old
         // file is already aside when the save fails; the checks below need it back as file.txt
         // with no backup left.
         calls.saveFiles.replace = [](const wchar_t* replaced, const wchar_t*, const wchar_t* backup, DWORD) {
           MoveFileW(replaced, backup);
           SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
           return FALSE;
         };
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "file.txt", original);
    const AnsiString path = c.prepare(dir);
    AnsiString error;
    {
      // The override lives only for the save, so the cleanup and checks after it use the real
      // calls.
      cSYSCALLSOVERRIDE windows;
      if (c.fails) c.fails(windows.calls);
      EXPECT_FALSE(SaveFileSafely(path, c.write, error)) << c.name;
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    EXPECT_NE(error.find(c.reason), AnsiString::npos) << c.name << ": " << error;
    SetFileAttributesW(AnsiToWide(dir / "file.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileBytes(dir / "file.txt"), original) << c.name;
    // Exactly one name is listed: neither a temporary nor a backup file may be left behind.
    EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"file.txt"}) << c.name;
  }
}

TEST(SaveFileSafely, ANewFileIsMadeAndAnOldOneReplacedWhole) {
  TempDir dir;
  // A non-ASCII name checks that the path survives the conversion to wide characters.
  const AnsiString path = dir / "Φάκελος.txt";
  AnsiString error;
  // What a save killed half-way left is cleared away.
  WriteFileBytes(dir / "~rondex-new-1a2b-1.tmp", "half");
  // The leftover temporary is aged before the save; the listing after the first save shows it
  // removed.
  AgeFile(dir / "~rondex-new-1a2b-1.tmp", 2);
  ASSERT_TRUE(SaveFileSafely(path, std::string(3000, 'o'), error)) << error;
  EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"Φάκελος.txt"});
  // The shorter content checks that the old file is replaced whole: an overwrite in place would
  // leave "new" followed by 2997 'o's.
  ASSERT_TRUE(SaveFileSafely(path, std::string("new"), error)) << error;
  EXPECT_EQ(ReadFileBytes(path), "new");
  EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"Φάκελος.txt"});
}

// The lengths run from below MAX_PATH (260) to above it; the folder is built to exactly each
// length.
TEST(SaveFileSafely, FoldersBeyondMaxPathSaveAndBackUpLikeAnyOther) {
  // Windows refuses a temporary name in a folder longer than MAX_PATH - 14
  // characters; Wine wrote past the name's buffer instead.
  for (size_t length : {240u, 250u, 260u, 300u}) {
    TempDir dir;
    AnsiString folder = dir.path();
    // The temporary folder must leave room for at least one added "\" plus a name.
    ASSERT_LT(folder.size() + 2, length);
    while (folder.size() < length) {
      // The 1 is for the backslash and each part is capped at 200; e.g. at length 240 with a
      // 40-character folder, part is 199 and the folder becomes 240 long.
      size_t part = std::min<size_t>(length - folder.size() - 1, 200);
      if (length - folder.size() - 1 - part == 1) --part;  // leave room for one more "\x"
      folder += "\\" + AnsiString(part, 'd');
      // The "\\?\" prefix lets CreateDirectoryW go past MAX_PATH; SaveFileSafely itself gets the
      // plain path.
      ASSERT_TRUE(CreateDirectoryW(AnsiToWide("\\\\?\\" + folder).c_str(), nullptr)) << length;
    }
    ASSERT_EQ(folder.size(), length);
    const AnsiString report = folder + "\\report.json", param = folder + "\\marvolen.xml";
    const AnsiString longFolder = "\\\\?\\" + folder;
    AnsiString error;
    EXPECT_TRUE(SaveFileSafely(report, std::string("{}"), error)) << length << ": " << error;
    EXPECT_EQ(ReadFileBytes("\\\\?\\" + report), "{}") << length;

    const std::string old = "<?xml version=\"1.0\"?>\n<Marvolen>\n\t<A>old</A>\n</Marvolen>\n";
    WriteFileBytes("\\\\?\\" + param, old);
    cPARAMBASE2 store("", "Marvolen");
    ParamWriteText(store.Root, "A", "new");
    // With true, the old file is kept as marvolen1.xml, as the next check shows.
    EXPECT_TRUE(ParamSave(store, param, true)) << length << ": " << store.ErrorText;
    EXPECT_EQ(ReadFileBytes(longFolder + "\\marvolen1.xml"), old) << length;
    EXPECT_NE(ReadFileBytes("\\\\?\\" + param).find("<A>new</A>"), std::string::npos) << length;
    EXPECT_EQ(ListFiles(longFolder), (std::vector<AnsiString>{"marvolen.xml", "marvolen1.xml", "report.json"}))
        << length;
  }
}
