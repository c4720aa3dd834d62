// The SHA-256 of an archive and the checksum published beside it.
#include <gtest/gtest.h>

#include <functional>

#include "support/archive/archive_checksum.h"
#include "support/files/file_utils.h"
#include "support/archive/sha256.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// Expected hashes of zero bytes and of "abc"; the upper-case twin checks that hexadecimal digits
// are read in either case.
const char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kAbcUpper[] = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

// Two 1 MB chunks and a part of a third; its hash is Debian's sha256sum's of
// the same bytes.
std::string MultiChunkBytes() {
  // 2 * 1024 * 1024 + 12345 gives 2109497 bytes, so a hash that reads in chunks must carry its
  // state across two full chunk boundaries and end on a partial one.
  std::string bytes(2 * 1024 * 1024 + 12345, '\0');
  // Each byte is the low eight bits of (i * 131) xor (i >> 9); for i = 2 that is 262 & 0xFF = 6,
  // and the i >> 9 term keeps the bytes from repeating every 256.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(((i * 131) ^ (i >> 9)) & 0xFF);
  return bytes;
}
const char kMultiChunk[] = "02e03553bc9673fe2c6c218fc19c29d4d1ed959f6674ae0c3efcc474c199d88d";

}  // namespace

TEST(Sha256OfFile, GivesTheKnownHashesWithEitherProviderAtAnyPathLength) {
  TempDir dir;
  // A folder deeper than MAX_PATH, reachable only by the "\\?\" form.
  AnsiString deep = dir.path();
  while (deep.size() < MAX_PATH + 20) deep += "\\" + AnsiString(40, 'd');
  ASSERT_TRUE(ForceDirectories(deep));
  struct Case {
    AnsiString path;
    std::string bytes;
    const char* hex;
  };
  const Case cases[] = {
      {dir / "empty.bin", "", kEmpty},
      {dir / "abc.bin", "abc", kAbc},
      {dir / "multi.bin", MultiChunkBytes(), kMultiChunk},
      {deep + "\\abc.bin", "abc", kAbc},
  };
  for (const Case& c : cases) {
    // The test's own write goes through LongPathForm because of the deep case, while Sha256OfFile
    // below is handed the plain path and must reach it by itself.
    HANDLE file =
        CreateFileW(LongPathForm(AnsiToWide(c.path)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.path;
    DWORD written = 0;
    WriteFile(file, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &written, nullptr);
    CloseHandle(file);
    // All three providers, the automatic choice included, must give the same hex for each file, in
    // lower case as the expected strings are.
    for (eHASHPROVIDER provider : {eHASHPROVIDER::kAuto, eHASHPROVIDER::kCng, eHASHPROVIDER::kCryptoApi}) {
      std::string hex;
      AnsiString error;
      EXPECT_TRUE(Sha256OfFile(AnsiToWide(c.path), hex, error, provider)) << c.path << ": " << error;
      EXPECT_EQ(hex, c.hex) << c.path << " provider " << static_cast<int>(provider);
    }
  }
  std::string hex;
  AnsiString error;
  // A missing file gives false and an error text holding the path and the Win32 code; 2 is
  // ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(Sha256OfFile(AnsiToWide(dir / "missing.zip"), hex, error, eHASHPROVIDER::kCryptoApi));
  EXPECT_EQ(error, "Could not open " + (dir / "missing.zip") + ", error 2");
}

TEST(ChecksumText, TakesSha256sumAndCertUtilOutputAndNamesWhatIsWrong) {
  const std::string hex = kAbc;
  // The closing line CertUtil prints after a hash; several cases end with it, and the parser must
  // get past it.
  const std::string certUtilEnd = "CertUtil: -hashfile command completed successfully.\r\n";
  struct Case {
    std::string content;
    const char* why;  // "" = read, giving kAbc
  };
  // Reasons are matched as substrings of the returned text, so a case may give only its tail, and
  // a case with an empty reason must parse to kAbc.
  const Case cases[] = {
      // sha256sum: text and binary mode, any case, a path, CRLF, a BOM, blank lines.
      {hex + "  php8x64.zip\n", ""},
      {hex + " *PHP8X64.ZIP\r\n\r\n  \r\n", ""},
      {"\xEF\xBB\xBF" + std::string(kAbcUpper) + "\r\n", ""},
      {hex + "  dist/2024/php8x64.zip\n", ""},
      {"\\" + hex + "  E:\\\\paketo\\\\php8x64.zip\n", ""},
      {std::string(kEmpty) + "  readme.txt\n" + hex + "  php8x64.zip\n", ""},
      // CertUtil, as Windows 10 writes it, as Windows 7 wrote it (blanks between
      // bytes), and redirected by PowerShell (UTF-16).
      {"SHA256 hash of php8x64.zip:\r\n" + hex + "\r\n" + certUtilEnd, ""},
      {"SHA256 hash of file E:\\paketo\\php8x64.zip:\r\nba 78 16 bf 8f 01 cf ea 41 41 40 de 5d ae 22 23 b0 03 61 a3 "
       "96 17 7a 9c b4 10 ff 61 f2 00 15 ad\r\n" +
           certUtilEnd,
       ""},
      {Utf16LeBytes(L"SHA256 hash of php8x64.zip:\r\n" + AnsiToWide(hex) + L"\r\n" + AnsiToWide(certUtilEnd)), ""},
      // Unreadable.
      {"", "it is empty"},
      {"\r\n \r\n", "it is empty"},
      {"garbage\r\n", "its line \"garbage\" is no checksum line: it is not 64 hexadecimal digits"},
      {hex.substr(0, 40) + "  php8x64.zip\n",
       "is no checksum line: it has 40 hexadecimal digits where a SHA-256 has 64"},
      {hex + "0  php8x64.zip\n", "it has 65 hexadecimal digits where a SHA-256 has 64"},
      {hex + "  php7x64.zip\n", "it is a checksum for another file: php7x64.zip"},
      {hex + "  php8x64.zip.bak\n", "it is a checksum for another file: php8x64.zip.bak"},
      {hex + "\n" + hex + "\n", "it is a checksum for another file"},
      {hex + "  php8x64.zip\n" + kEmpty + "  php8x64.zip\n", "it gives the file two different checksums"},
      {"SHA256 hash of old-php8x64.zip:\r\n" + hex + "\r\n" + certUtilEnd,
       "it is a checksum for another file: \"SHA256 hash of old-php8x64.zip:\""},
      {"SHA1 hash of php8x64.zip:\r\na9993e364706816aba3e25717850c26c9cd0d89d\r\n" + std::string(certUtilEnd),
       "it is not CertUtil -hashfile's output of one SHA256 hash"},
      {"CertUtil: -hashfile command FAILED: 0x80070002 (WIN32: 2 ERROR_FILE_NOT_FOUND)\r\n",
       "it is not CertUtil -hashfile's output of one SHA256 hash"},
  };
  for (const Case& c : cases) {
    std::string got;
    AnsiString why;
    // The expected name is php8x64.zip: a line naming another file, even php8x64.zip.bak, is
    // refused, while a path or another letter case before the same name is accepted.
    const bool read = ParseChecksumText(c.content, "php8x64.zip", got, why);
    // &c - cases is the index of the case, so a failure names which entry of the table broke.
    const std::string where = "case " + std::to_string(&c - cases) + ": " + why;
    EXPECT_EQ(read, *c.why == '\0') << where;
    if (read) {
      EXPECT_EQ(got, hex) << where;
    } else {
      EXPECT_NE(why.find(c.why), AnsiString::npos) << where;
      // The reason must also hold no CR or LF, keeping it to one line wherever it is shown.
      EXPECT_EQ(why.find_first_of("\r\n"), AnsiString::npos) << where;
    }
  }
}

TEST(VerifyArchiveChecksum, TheGivenChecksumOrTheFileBesideDecidesAndAnUnreadableFileIsNeverNone) {
  TempDir dir;
  const AnsiString archive = dir / "php8x64.zip";
  const AnsiString sums = archive + ".sha256";
  // The archive holds "abc", so its SHA-256 is kAbc, and every match below is against that.
  WriteFileBytes(archive, "abc");
  // kEmpty serves as a well-formed hash that is not the archive's.
  const AnsiString wrong = kEmpty;
  struct Case {
    const char* name;
    std::function<void()> arrange;  // what lies beside the archive
    AnsiString given;
    eCHECKSUM outcome;
    AnsiString text;
  };
  // The inner lambda copies content because arrange runs in the loop below, after the temporary
  // string passed to file is gone; sums is captured by reference and outlives the table.
  const auto file = [&](const std::string& content) { return [&, content] { WriteFileBytes(sums, content); }; };
  // A given checksum wins over the file beside: once one is given, the file's content does not
  // change the outcome, and the text shows the archive's hash in lower case even when the given
  // one was upper case.
  const Case cases[] = {
      {"nothing", [] {}, "", eCHECKSUM::kNone, "no checksum given"},
      {"the right hash in the file", file(std::string(kAbc) + "  php8x64.zip\n"), "", eCHECKSUM::kMatched,
       "The archive's SHA-256 " + AnsiString(kAbc) + " is the one " + sums + " says"},
      {"a wrong hash in the file", file(wrong + " *php8x64.zip\n"), "", eCHECKSUM::kMismatch,
       "The archive's SHA-256 is " + AnsiString(kAbc) + ", but " + sums + " says " + wrong},
      {"the given hash over a wrong file", file(wrong + "\n"), kAbcUpper, eCHECKSUM::kMatched,
       "The archive's SHA-256 " + AnsiString(kAbc) + " is the one the given checksum says"},
      {"a wrong given hash over the right file", file(std::string(kAbc) + "\n"), wrong, eCHECKSUM::kMismatch,
       "The archive's SHA-256 is " + AnsiString(kAbc) + ", but the given checksum says " + wrong},
      {"a given hash that is none", [] {}, "abc", eCHECKSUM::kUnreadable,
       "Unreadable checksum \"abc\" given: it has 3 hexadecimal digits where a SHA-256 has 64"},
      {"a garbage file", file("<html>Not Found</html>"), "", eCHECKSUM::kUnreadable,
       "Unreadable checksum file " + sums +
           ": its line \"<html>Not Found</html>\" is no checksum line: it is not 64 hexadecimal digits"},
      {"a folder of the name", [&] { ForceDirectories(sums); }, "", eCHECKSUM::kUnreadable,
       "Unreadable checksum file " + sums + ": it is a folder"},
      {"a file too large to be one", file(std::string(70000, 'a')), "", eCHECKSUM::kUnreadable,
       "Unreadable checksum file " + sums + ": it has 70000 bytes, more than a checksum file has"},
  };
  for (const Case& c : cases) {
    // Together the two calls leave nothing at the checksum path, whether the previous case left a
    // folder or a file there.
    RemoveTree(AnsiToWide(sums));
    DeleteFileW(AnsiToWide(sums).c_str());
    c.arrange();
    // An empty given string means no checksum was given, so the file beside the archive is read.
    const sCHECKSUMRESULT result = VerifyArchiveChecksum(archive, c.given);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.text, c.text) << c.name;
  }
  // A file another program holds without sharing cannot be read: that is no missing checksum.
  WriteFileBytes(sums, std::string(kAbc) + "\n");
  // Share mode 0 holds the file with no sharing, so the verifier's open fails with 32,
  // ERROR_SHARING_VIOLATION, which must be reported as unreadable rather than as no checksum.
  HANDLE held = CreateFileW(AnsiToWide(sums).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const sCHECKSUMRESULT result = VerifyArchiveChecksum(archive, "");
  // The handle is closed only after the call, so the file stays held for the whole check.
  CloseHandle(held);
  EXPECT_EQ(result.outcome, eCHECKSUM::kUnreadable);
  EXPECT_EQ(result.text, "Unreadable checksum file " + sums + ": it cannot be opened, error 32");
}
