/*
 * Checks the cFILEEX file wrapper and the folder helpers against real files in a temporary folder
 * each test makes. A failed open leaves the object invalid with its Windows error kept, and later
 * calls on it fail. Reads and writes succeed only for the exact count asked. A byte range locked
 * through one handle makes another handle's lock fail, with retries bounded by a count or a time.
 * ForceDirectories builds whole paths but stops under a file.
 */
#include <gtest/gtest.h>

#include "support/files/file_ex.h"
#include "support/files/file_utils.h"
#include "tests/common/test_support.h"

using namespace rxtest;

TEST(FileEx, OpeningAMissingFileKeepsTheError) {
  TempDir dir;
  // The fresh folder holds no such name, so OPEN_EXISTING fails and the error must be kept in
  // lastError.
  cFILEEX f(dir / "none.txt", GENERIC_READ, 0, OPEN_EXISTING, 0);
  EXPECT_TRUE(f.isInvalid());
  EXPECT_EQ(f.lastError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  unsigned size = 0;
  EXPECT_FALSE(f.getSize(&size));
  EXPECT_FALSE(f.seek(0, FILE_END));
}

TEST(FileEx, ReadsAndWritesExactCounts) {
  TempDir dir;
  AnsiString name = dir / "data.bin";
  {
    cFILEEX f(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    ASSERT_FALSE(f.isInvalid());
    EXPECT_TRUE(f.write(AnsiString("hello")));
    EXPECT_TRUE(f.write(" world", 6));
    unsigned size = 0;
    // A null out-pointer is refused even on an open file, so the size is asked again into a real
    // variable.
    EXPECT_FALSE(f.getSize(nullptr));
    EXPECT_TRUE(f.getSize(&size));
    // 5 bytes from the AnsiString plus 6 from the raw buffer give 11.
    EXPECT_EQ(size, 11u);
    // Writing left the position at the end, so it is moved back before reading.
    ASSERT_TRUE(f.seek(0, FILE_BEGIN));
    // Twelve zeroed bytes leave room for a terminator after the 11 read, so the buffer compares as
    // a C string.
    char buf[12] = {0};
    EXPECT_TRUE(f.read(buf, 11));
    EXPECT_STREQ(buf, "hello world");
    EXPECT_FALSE(f.read(buf, 1));  // at the end: fewer bytes than asked
  }
  // The scope closed the handle, so the bytes are read back from disk without the wrapper.
  EXPECT_EQ(ReadFileBytes(name), "hello world");
}

TEST(FileEx, LockRetriesAreBoundedAndTheLockIsReleasedByTheOwner) {
  TempDir dir;
  AnsiString name = dir / "shared.txt";
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  {
    cFILEEX first(name, GENERIC_READ | GENERIC_WRITE, share, OPEN_ALWAYS, 0);
    // With 8 bytes and no retries, the first handle takes the range outright.
    ASSERT_TRUE(first.lockFirstBytes(8, 0));
    cFILEEX second(name, GENERIC_READ | GENERIC_WRITE, share, OPEN_ALWAYS, 0);
    EXPECT_TRUE(second.lockFirstBytes(0, 5));  // nothing to lock
    // The same range from a second handle of the same file fails after all 5 retries while the
    // first holds it.
    EXPECT_FALSE(second.lockFirstBytes(8, 5));
    EXPECT_EQ(second.lastError, static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  }
  // Both handles closed at the end of the scope, which let go of the range the first one held.
  cFILEEX third(name, GENERIC_READ | GENERIC_WRITE, share, OPEN_ALWAYS, 0);
  EXPECT_TRUE(third.lockFirstBytes(8, 5));
}

TEST(FileEx, LockRetriesStopAtTheCountOrTheTimeWhicheverComesFirst) {
  TempDir dir;
  AnsiString name = dir / "shared.txt";
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  cFILEEX holder(name, GENERIC_READ | GENERIC_WRITE, share, OPEN_ALWAYS, 0);
  ASSERT_TRUE(holder.lockFirstBytes(8, 0));
  const struct {
    unsigned retries;
    DWORD maxWaitMs;
    DWORD periodMs;
    unsigned pauses;
  } cases[] = {
      {3000, 3000, 16, 188},       // Windows' coarse timer: time ends it
      {3000, 3000, 1, 3000},       // a precise timer: the count ends it
      {3000, INFINITE, 16, 3000},  // no time bound asked for
      {5, 3000, 1000, 3},
  };
  for (const auto& c : cases) {
    // The expected pauses are the smaller of the retries and the wait divided by the period,
    // rounded up: 3000 / 16 = 187.5 gives 188, 3000 / 1000 = 3 comes before 5 retries, and
    // INFINITE leaves all 3000.
    CoarseLockTimer timer(c.periodMs);
    cFILEEX waiting(name, GENERIC_READ | GENERIC_WRITE, share, OPEN_ALWAYS, 0);
    EXPECT_FALSE(waiting.lockFirstBytes(8, c.retries, c.maxWaitMs));
    EXPECT_EQ(waiting.lastError, static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    EXPECT_EQ(timer.pauses, c.pauses) << c.retries << " " << c.maxWaitMs << " " << c.periodMs;
  }
}

TEST(ForceDirectories, MakesEveryMissingParentAndFailsUnderAFile) {
  TempDir dir;
  // A trailing backslash is accepted and every level of a\b\c is made.
  EXPECT_TRUE(ForceDirectories(dir / "a\\b\\c\\"));
  EXPECT_TRUE(DirectoryExists(dir / "a\\b\\c"));
  // Asking again for a path that already exists still succeeds.
  EXPECT_TRUE(ForceDirectories(dir / "a\\b"));
  WriteFileBytes(dir / "file", "x");
  // A plain file stands where a folder is needed, so nothing below it can be made and no part of
  // the path is left behind.
  EXPECT_FALSE(ForceDirectories(dir / "file\\sub\\deeper"));
  EXPECT_FALSE(PathExists(dir / "file\\sub"));
  EXPECT_TRUE(FolderIsEmpty(dir / "a\\b\\c"));
  EXPECT_FALSE(FolderIsEmpty(dir / "a"));
  // A folder that does not exist counts as empty.
  EXPECT_TRUE(FolderIsEmpty(dir / "never made"));
}
