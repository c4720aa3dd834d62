/*
 * Decides whether an archive matches a published SHA-256. VerifyArchiveChecksum takes the caller's
 * digits, or else reads <archive>.sha256. TextOf turns the file's bytes into ANSI text, which is
 * split into its non-blank lines. Those lines are parsed as CertUtil output when the last one
 * starts with "CertUtil:", and as sha256sum lines otherwise. Each parser leaves a short reason in
 * why when it fails. The expected digits, in lowercase, are then compared with Sha256OfFile's
 * lowercase result.
 */
#include "support/archive/archive_checksum.h"

#include <windows.h>

#include <vector>

#include "support/files/file_utils.h"
#include "support/basics/no_case_compare.h"
#include "support/process/run_exe.h"
#include "text/text_convert.h"

namespace {

// A checksum file is a line or a few; anything larger is something else
// and is not read into memory.
constexpr LONGLONG kChecksumFileMaxBytes = 64 * 1024;
// How much of a line that is no checksum line the reason quotes.
constexpr size_t kQuotedChars = 40;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

AnsiString Quoted(const AnsiString& line) {
  // A line of 50 characters shows its first 40 followed by "..." inside the quotes. Shorter lines
  // are quoted whole.
  return "\"" + (line.size() > kQuotedChars ? line.substr(0, kQuotedChars) + "..." : line) + "\"";
}

AnsiString BaseName(const AnsiString& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == AnsiString::npos ? path : path.substr(slash + 1);
}

// Two names are the same when neither sorts before the other under NoCaseCompare.
bool SameName(const AnsiString& a, const AnsiString& b) { return !NoCaseCompare()(a, b) && !NoCaseCompare()(b, a); }

// The text in code page 1253. sha256sum on Linux writes UTF-8, PowerShell's
// '>' writes UTF-16 with a byte order mark, cmd's '>' the ANSI code page.
AnsiString TextOf(const std::string& content) {
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) return Utf8ToAnsi(content.substr(3));
  if (content.rfind("\xFF\xFE", 0) == 0) {
    // The text after the mark is read as little-endian pairs. An odd trailing byte is lost in the
    // halving, so 7 bytes give 3 characters.
    std::wstring wide((content.size() - 2) / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(content[2 + 2 * i]) |
                                     static_cast<unsigned char>(content[3 + 2 * i]) << 8);
    return WideToAnsi(wide);
  }
  // Without a mark, text that is valid UTF-8, plain ASCII included, is converted. Anything else,
  // and empty content too, is taken as already ANSI.
  const bool utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, content.data(), static_cast<int>(content.size()),
                                        nullptr, 0) > 0;
  return utf8 ? Utf8ToAnsi(content) : content;
}

// The lines that are not blank, their ends' blanks and CR removed.
std::vector<AnsiString> Lines(const AnsiString& text) {
  std::vector<AnsiString> lines;
  size_t start = 0;
  // The <= lets a last line without a newline be read. A final '\n' then yields one empty line,
  // which is dropped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == AnsiString::npos) end = text.size();
    AnsiString line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // Kept lines keep their leading blanks; only the trailing ones were cut.
    if (!TrimText(line).empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// CertUtil -hashfile's output: "SHA256 hash of <path>:", the digits (older
// Windows put a blank between bytes), "CertUtil: -hashfile command completed
// successfully.". Its first line is translated on other languages' Windows;
// the file's name ends it on all of them.
bool ParseCertUtil(const std::vector<AnsiString>& lines, const AnsiString& archiveName, std::string& hexLower,
                   AnsiString& why) {
  const AnsiString& header = lines.size() == 3 ? lines[0] : AnsiString();
  // The size test comes first, so back() is reached only on a real header, and a kept line is
  // never empty.
  if (lines.size() != 3 || header.back() != ':' || UpperAscii(header).find("SHA256") == AnsiString::npos) {
    why = "it is not CertUtil -hashfile's output of one SHA256 hash";
    return false;
  }
  const AnsiString named = TrimText(header.substr(0, header.size() - 1));
  // at is where the archive name must start. With "SHA256 hash of C:\dl\php.zip" and "php.zip",
  // the character before it is '\', which is a match; "xphp.zip" fails on the 'x'.
  const size_t at = named.size() >= archiveName.size() ? named.size() - archiveName.size() : AnsiString::npos;
  const bool names = at != AnsiString::npos && SameName(named.substr(at), archiveName) &&
                     (at == 0 || AnsiString(" \\/").find(named[at - 1]) != AnsiString::npos);
  if (!names) {
    why = "it is a checksum for another file: " + Quoted(header);
    return false;
  }
  AnsiString digits;
  // Blanks are removed so that the older "ab cd ..." form reads as 64 digits.
  for (char c : lines[1])
    if (c != ' ' && c != '\t') digits += c;
  if (!ParseSha256Hex(digits, hexLower, why)) {
    why = "its hash line " + Quoted(lines[1]) + " is no SHA-256: " + why;
    return false;
  }
  return true;
}

// sha256sum's lines: "<hex>  <name>" (text mode), "<hex> *<name>" (binary
// mode), a leading '\' when the name holds an escaped '\' or line end; a
// line of the digits alone is taken too.
bool ParseSumLine(const AnsiString& line, std::string& hexLower, AnsiString& name, AnsiString& why) {
  const bool escaped = !line.empty() && line[0] == '\\';
  const AnsiString rest = escaped ? line.substr(1) : line;
  // The digits end at the first blank, tab or '*'. When there is none of these, the line is the
  // digits alone.
  const size_t end = rest.find_first_of(" \t*");
  if (!ParseSha256Hex(rest.substr(0, end), hexLower, why)) {
    why = "its line " + Quoted(line) + " is no checksum line: " + why;
    return false;
  }
  size_t from = end == AnsiString::npos ? rest.size() : rest.find_first_not_of(" \t", end);
  // After the blanks, one '*' marks binary mode, so "<hex> *php.zip" gives the name "php.zip".
  if (from != AnsiString::npos && from < rest.size() && rest[from] == '*') ++from;
  name.clear();
  for (size_t i = from == AnsiString::npos ? rest.size() : from; i < rest.size(); ++i) {
    // In an escaped line, "\n" becomes a line end and "\\" a backslash. Any other escaped
    // character stands for itself, and a final lone backslash is kept.
    if (escaped && rest[i] == '\\' && i + 1 < rest.size()) {
      ++i;
      name += rest[i] == 'n' ? '\n' : rest[i];
    } else {
      name += rest[i];
    }
  }
  return true;
}

bool ParseSumLines(const std::vector<AnsiString>& lines, const AnsiString& archiveName, std::string& hexLower,
                   AnsiString& why) {
  // Several lines are sha256sum's output for several files: the archive's is taken.
  AnsiString other;
  bool found = false;
  for (const AnsiString& line : lines) {
    std::string hex;
    AnsiString name;
    if (!ParseSumLine(line, hex, name, why)) return false;
    // A line without a name counts only when it is the sole line. A named line matches by base
    // name, so "dist/php.zip" counts for "php.zip".
    const bool ours = name.empty() ? lines.size() == 1 : SameName(BaseName(name), archiveName);
    // The same file listed twice with the same hash is accepted.
    if (ours && found && hex != hexLower) {
      why = "it gives the file two different checksums";
      return false;
    }
    if (ours) {
      hexLower = hex;
      found = true;
    } else if (other.empty()) {
      // Only the first foreign name goes into the reason.
      other = name.empty() ? Quoted(line) : name;
    }
  }
  if (!found) why = "it is a checksum for another file: " + other;
  return found;
}

enum class eREAD { kRead, kMissing, kFailed };

// A small file's bytes; kMissing when there is no such file.
eREAD ReadSmallFile(const AnsiString& path, std::string& content, AnsiString& why) {
  const std::wstring longPath = LongPathForm(AnsiToWide(path));
  // The attributes tell a missing file, which the caller turns into kNone, from one that exists
  // but cannot be read.
  const DWORD attributes = GetFileAttributesW(longPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return eREAD::kMissing;
    why = StrFormat("it cannot be read, error %lu", static_cast<unsigned long>(error));
    return eREAD::kFailed;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    why = "it is a folder";
    return eREAD::kFailed;
  }
  // The file is shared for reading only, so one that another program holds open for writing cannot
  // be opened.
  HANDLE file = CreateFileW(longPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = StrFormat("it cannot be opened, error %lu", static_cast<unsigned long>(GetLastError()));
    return eREAD::kFailed;
  }
  cAUTOHANDLE closeFile(&file);
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file, &size)) {
    why = StrFormat("it cannot be read, error %lu", static_cast<unsigned long>(GetLastError()));
    return eREAD::kFailed;
  }
  if (size.QuadPart > kChecksumFileMaxBytes) {
    why = StrFormat("it has %lld bytes, more than a checksum file has", static_cast<long long>(size.QuadPart));
    return eREAD::kFailed;
  }
  content.assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!content.empty() && !ReadFile(file, &content[0], static_cast<DWORD>(content.size()), &got, nullptr)) {
    why = StrFormat("it cannot be read, error %lu", static_cast<unsigned long>(GetLastError()));
    return eREAD::kFailed;
  }
  // A short read keeps only the bytes it got. An empty file skips ReadFile and later fails as "it
  // is empty".
  content.resize(got);
  return eREAD::kRead;
}

}  // namespace

bool ParseSha256Hex(const AnsiString& text, std::string& hexLower, AnsiString& why) {
  size_t digits = 0;
  while (digits < text.size() && IsHexDigit(text[digits])) ++digits;
  // The digits must run to the end of the text. "xyz" and "" get the first reason, while "abc"
  // gets the count, "3 hexadecimal digits".
  if (digits < text.size() || digits == 0) {
    why = "it is not 64 hexadecimal digits";
    return false;
  }
  if (digits != 64) {
    why = StrFormat("it has %u hexadecimal digits where a SHA-256 has 64", static_cast<unsigned>(digits));
    return false;
  }
  hexLower = LowerAscii(text);
  return true;
}

bool ParseChecksumText(const std::string& content, const AnsiString& archiveName, std::string& hexLower,
                       AnsiString& why) {
  const std::vector<AnsiString> lines = Lines(TextOf(content));
  if (lines.empty()) {
    why = "it is empty";
    return false;
  }
  // The last line decides the form; it is trimmed and compared without regard to case.
  if (StartsWithNoCase(TrimText(lines.back()), "CertUtil:")) return ParseCertUtil(lines, archiveName, hexLower, why);
  return ParseSumLines(lines, archiveName, hexLower, why);
}

sCHECKSUMRESULT VerifyArchiveChecksum(const AnsiString& archivePath, const AnsiString& givenHex,
                                      eHASHPROVIDER provider) {
  std::string expected;
  AnsiString source, why;
  // A given checksum wins, and the .sha256 file is then not read at all.
  if (!givenHex.empty()) {
    source = "the given checksum";
    if (!ParseSha256Hex(TrimText(givenHex), expected, why))
      return {eCHECKSUM::kUnreadable, "Unreadable checksum " + Quoted(givenHex) + " given: " + why};
  } else {
    source = archivePath + ".sha256";
    std::string content;
    const eREAD read = ReadSmallFile(source, content, why);
    if (read == eREAD::kMissing) return {eCHECKSUM::kNone, "no checksum given"};
    // The parser gets the archive's base name, since a checksum file names the archive that way.
    if (read == eREAD::kFailed || !ParseChecksumText(content, BaseName(archivePath), expected, why))
      return {eCHECKSUM::kUnreadable, "Unreadable checksum file " + source + ": " + why};
  }
  std::string actual;
  AnsiString error;
  if (!Sha256OfFile(AnsiToWide(archivePath), actual, error, provider)) return {eCHECKSUM::kUnreadable, error};
  // Both sides are lowercase hex, so a plain string comparison decides.
  if (actual != expected)
    return {eCHECKSUM::kMismatch, "The archive's SHA-256 is " + actual + ", but " + source + " says " + expected};
  return {eCHECKSUM::kMatched, "The archive's SHA-256 " + actual + " is the one " + source + " says"};
}
