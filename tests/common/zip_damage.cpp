/*
 * Rewrites a built zip archive in place: it reads every byte, patches little-endian fields and
 * writes the result back. PatchItem finds an item by name in its local header and its central
 * directory entry and sets one 4-byte field in each. The count setters edit the last end record
 * found, and SetZip64Count also inserts a zip64 end record and its locator before it.
 */
#include "tests/common/zip_damage.h"

#include <tuple>

#include <cstdio>

#include "text/text_convert.h"

namespace {

// A file that cannot be opened gives an empty string, so every patcher then finds no signature and
// returns false.
std::string ReadAll(const AnsiString& path) {
  std::string bytes;
  if (FILE* f = _wfopen(AnsiToWide(path).c_str(), L"rb")) {
    char buffer[65536];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
    fclose(f);
  }
  return bytes;
}

bool WriteAll(const AnsiString& path, const std::string& bytes) {
  FILE* f = _wfopen(AnsiToWide(path).c_str(), L"wb");
  if (!f) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && written;
}

// Writes the low size bytes of value, lowest first; at + size must lie inside bytes.
void PutLittle(std::string& bytes, size_t at, unsigned long long value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

unsigned long long GetLittle(const std::string& bytes, size_t at, int size) {
  unsigned long long value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The field offsets count from each header's signature; names start at 30 (local) and 46
// (directory), after 2-byte lengths at 26 and 28.
bool PatchItem(const AnsiString& archive, const std::string& item, size_t localField, size_t entryField,
               unsigned long value) {
  std::string bytes = ReadAll(archive);
  int patched = 0;
  for (const auto& [signature, nameAt, lengthAt, field] :
       {std::tuple<std::string, size_t, size_t, size_t>{"PK\x03\x04", 30, 26, localField},
        std::tuple<std::string, size_t, size_t, size_t>{"PK\x01\x02", 46, 28, entryField}}) {
    // Each search resumes 4 bytes on, the signature's length.
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
      const size_t length = static_cast<size_t>(GetLittle(bytes, at + lengthAt, 2));
      if (length != item.size() || bytes.compare(at + nameAt, length, item) != 0) continue;
      PutLittle(bytes, at + field, value, 4);
      ++patched;
    }
  }
  // Exactly one local header and one directory entry must match; a missing or repeated name leaves
  // the file untouched.
  if (patched != 2) return false;
  return WriteAll(archive, bytes);
}

}  // namespace

// The uncompressed size sits at 22 in a local header and at 24 in a directory entry.
bool SetDeclaredSize(const AnsiString& archive, const std::string& item, unsigned long size) {
  return PatchItem(archive, item, 22, 24, size);
}

// The CRC-32 sits at 14 in a local header and at 16 in a directory entry.
bool SetCrc(const AnsiString& archive, const std::string& item, unsigned long crc) {
  return PatchItem(archive, item, 14, 16, crc);
}

// The entries on this disk (8) and the total entries (10) both get count, cut to its low 16 bits:
// 65,537 becomes 1.
bool SetDeclaredCount(const AnsiString& archive, unsigned count) {
  std::string bytes = ReadAll(archive);
  const size_t end = bytes.rfind("PK\x05\x06");
  if (end == std::string::npos) return false;
  PutLittle(bytes, end + 8, count, 2);
  PutLittle(bytes, end + 10, count, 2);
  return WriteAll(archive, bytes);
}

bool SetZip64Count(const AnsiString& archive, unsigned long long count) {
  std::string bytes = ReadAll(archive);
  const size_t end = bytes.rfind("PK\x05\x06");
  if (end == std::string::npos) return false;
  // The directory is assumed to end where the end record begins, so its offset is end minus its
  // size.
  const unsigned long long dirSize = GetLittle(bytes, end + 12, 4);
  std::string record(56, '\0'), locator(20, '\0');
  record.replace(0, 4, "PK\x06\x06");
  PutLittle(record, 4, 44, 8);  // the record's size after this field
  // Version 45 for both "made by" and "needed to extract", the zip64 level.
  PutLittle(record, 12, 45, 2);
  PutLittle(record, 14, 45, 2);
  PutLittle(record, 24, count, 8);
  PutLittle(record, 32, count, 8);
  PutLittle(record, 40, dirSize, 8);
  PutLittle(record, 48, end - dirSize, 8);
  locator.replace(0, 4, "PK\x06\x07");
  // The new record will start at end once inserted; the locator names it, on a total of 1 disk.
  PutLittle(locator, 8, end, 8);
  PutLittle(locator, 16, 1, 4);
  std::string tail = bytes.substr(end);
  // 0xFFFF in both counts sends a reader to the zip64 record.
  PutLittle(tail, 8, 0xFFFF, 2);
  PutLittle(tail, 10, 0xFFFF, 2);
  return WriteAll(archive, bytes.substr(0, end) + record + locator + tail);
}
