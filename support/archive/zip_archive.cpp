/*
 * Reads a zip archive through minizip, opened with its Windows functions on a wide path, and
 * reports the zip layer's result codes, which FromUnz converts from minizip's and zlib's codes.
 * cZIPARCHIVE keeps the open unzFile and the index of the current item. GoTo moves forward from
 * that index, or rewinds first, so walking items in rising order costs one step each. Facts and
 * WritableParts go to an item and read its stored name, size and CRC, then clean and split the
 * name. UnpackItem, TestItem and CompareItem then open the current item and pass it to
 * ReadCurrent, which reads it in 64 KiB pieces, checks its length and closes it. UnpackItem needs
 * a successful SetBaseFolder first.
 */
#include "support/archive/zip_archive.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <vector>

#include <unzip.h>
// iowin32.h needs unzip.h (and its ioapi.h) first.
#include <iowin32.h>

#include "support/files/file_utils.h"
#include "support/archive/zip_directory.h"
#include "support/archive/zip_item_names.h"
#include "text/text_convert.h"
#include "platform/scoped_win.h"

namespace {

// The texts as the suite's zip layer gives them, "Culdn't" included:
// technicians and the suite's support search the logbook for them.
const char* const kResultTexts[] = {
    "Success",
    "Culdn't duplicate handle",
    "Couldn't create/open file",
    "Failed to allocate memory",
    "Error writing to file",
    "File not found in the zipfile",
    "Still more data to unzip",
    "Zipfile is corrupt or not a zipfile",
    "Error reading file",
    "Caller: faulty arguments",
    "Caller: can only get memory of a memory zipfile",
    "Caller: not enough space allocated for memory zipfile",
    "Caller: there was a previous error",
    "Caller: additions to the zip have already been ended",
    "Zip-bug: the anticipated size turned out wrong",
    "Caller: the file had already been partially unzipped",
    "Caller: mixing creation and opening of zip",
    "Zip-bug: internal initialisation not completed",
    "Zip-bug: trying to seek the unseekable",
    "Zip-bug: tried to change mind, but not allowed",
    "Zip-bug: an internal error during flation",
};

// minizip's and zlib's codes as results of the zip layer.
int FromUnz(int code) {
  // Z_DATA_ERROR and Z_MEM_ERROR are zlib codes from inflate that minizip passes through; any code
  // not listed becomes ZR_FLATE.
  switch (code) {
    case UNZ_OK:
      return ZR_OK;
    case UNZ_END_OF_LIST_OF_FILE:
      return ZR_NOTFOUND;
    case UNZ_ERRNO:
      return ZR_READ;
    case UNZ_PARAMERROR:
      return ZR_ARGS;
    case UNZ_BADZIPFILE:
    case UNZ_CRCERROR:
    case Z_DATA_ERROR:
      return ZR_CORRUPT;
    case Z_MEM_ERROR:
      return ZR_NOALLOC;
    case UNZ_INTERNALERROR:
    default:
      return ZR_FLATE;
  }
}

}  // namespace

AnsiString ZipResultText(int result) {
  const int count = static_cast<int>(sizeof kResultTexts / sizeof kResultTexts[0]);
  // The result indexes the table directly, so the texts must stay in eZIPRESULT's order: ZR_FLATE
  // is 20, the last of 21 texts, and 21 or -1 give the unknown text. The text is cut to at most
  // 255 characters.
  AnsiString text = result >= 0 && result < count ? kResultTexts[result] : "unknown zip result code";
  return text.substr(0, 255);
}

bool cZIPARCHIVE::Open(const AnsiString& path) {
  Close();
  if (path.empty()) return false;
  zlib_filefunc64_def functions;
  // The wide path is kept because ItemCount reads the central directory again from it.
  fill_win32_filefunc64W(&functions);
  this->path = AnsiToWide(path);
  file = unzOpen2_64(this->path.c_str(), &functions);
  // -1 marks the position as unknown, so the next GoTo starts from the first item.
  current = -1;
  return file != nullptr;
}

void cZIPARCHIVE::Close() {
  if (file) unzClose(static_cast<unzFile>(file));
  file = nullptr;
  current = -1;
}

int cZIPARCHIVE::ItemCount(int& count) {
  if (!file) return ZR_ARGS;
  unz_global_info64 info;
  int r = unzGetGlobalInfo64(static_cast<unzFile>(file), &info);
  if (r != UNZ_OK) return FromUnz(r);
  sZIPDIRECTORY directory;
  // ReadZipDirectory walks the directory on its own. Its walked and declared counts must both
  // equal minizip's count, which is compared before it is narrowed to int.
  if (info.number_entry > static_cast<ZPOS64_T>(INT_MAX) || !ReadZipDirectory(path, directory) ||
      directory.walked != info.number_entry || directory.declared != info.number_entry)
    return ZR_CORRUPT;
  count = static_cast<int>(info.number_entry);
  return ZR_OK;
}

int cZIPARCHIVE::UnpackedSize(int count, unsigned long long& total) {
  total = 0;
  // GetItem goes to item i; since i rises, each call moves the archive's position one item
  // forward.
  for (int i = 0; i < count; ++i) {
    AnsiString name;
    unsigned long long size = 0;
    const int r = GetItem(i, name, size);
    if (r != ZR_OK) return r;
    total += size;
  }
  return ZR_OK;
}

int cZIPARCHIVE::SetBaseFolder(const std::wstring& folder) {
  if (folder.empty()) return ZR_ARGS;
  DWORD a = GetFileAttributesW(folder.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return ZR_NOFILE;
  base = folder;
  // A final separator lets the item's parts be appended directly: "D:\out" becomes "D:\out\".
  if (!IsZipSeparator(base.back())) base += L'\\';
  // With no buffer this call only returns the needed length, and 0 on failure. Clearing base then
  // makes UnpackItem refuse with ZR_ARGS.
  if (GetFullPathNameW(base.c_str(), 0, nullptr, nullptr) == 0) {
    base.clear();
    return ZR_NOFILE;
  }
  longBase = LongPathForm(base);
  return ZR_OK;
}

int cZIPARCHIVE::GoTo(int index) {
  if (!file || index < 0) return ZR_ARGS;
  auto* zip = static_cast<unzFile>(file);
  // minizip only steps forward. For current 5 and index 3, it goes to the first item and then
  // takes 3 steps.
  if (current < 0 || index < current) {
    int r = unzGoToFirstFile(zip);
    if (r != UNZ_OK) return FromUnz(r);
    current = 0;
  }
  while (current < index) {
    int r = unzGoToNextFile(zip);
    if (r != UNZ_OK) {
      // After a failed step the position is unknown, so the next call must rewind.
      current = -1;
      return FromUnz(r);
    }
    ++current;
  }
  return ZR_OK;
}

namespace {
// Names are UTF-8 when the archive says so, else the zip format's code page 437.
std::wstring StoredName(const unz_file_info64& info, const std::string& raw) {
  // Bit 11 of the item's general-purpose flags marks a UTF-8 name.
  return (info.flag & (1u << 11)) ? Utf8ToWide(raw) : AnsiToWide(raw, 437);
}

// The current item's facts and its whole stored name, whatever its length:
// minizip leaves a name that fills the buffer unterminated, so the length it
// reports is asked for first.
int CurrentItem(unzFile zip, unz_file_info64& info, std::wstring& name) {
  int r = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (r != UNZ_OK) return FromUnz(r);
  // One byte more than the reported length leaves room for a terminator; the name is then taken by
  // that length alone.
  std::vector<char> raw(info.size_filename + 1, '\0');
  r = unzGetCurrentFileInfo64(zip, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0);
  if (r != UNZ_OK) return FromUnz(r);
  name = StoredName(info, std::string(raw.data(), info.size_filename));
  return ZR_OK;
}

}  // namespace

int cZIPARCHIVE::Facts(int index, std::wstring& stored, unsigned long long& size, unsigned long& crc) {
  int r = GoTo(index);
  if (r != ZR_OK) return r;
  unz_file_info64 info;
  r = CurrentItem(static_cast<unzFile>(file), info, stored);
  if (r != ZR_OK) return r;
  size = info.uncompressed_size;
  crc = info.crc;
  return ZR_OK;
}

int cZIPARCHIVE::GetItem(int index, AnsiString& name, unsigned long long& size) {
  std::wstring stored;
  unsigned long crc = 0;
  const int r = Facts(index, stored, size, crc);
  if (r == ZR_OK) name = WideToAnsi(stored);
  return r;
}

int cZIPARCHIVE::WritableParts(int index, std::vector<std::wstring>& parts, unsigned long long& declared) {
  std::wstring stored;
  unsigned long crc = 0;
  const int r = Facts(index, stored, declared, crc);
  if (r != ZR_OK) return r;
  const std::wstring relative = CleanZipItemName(stored);
  // A name ending in a separator is a folder item, which is never written as a file.
  if (relative.empty() || IsZipSeparator(relative.back()) || !SplitSafeZipPath(relative, parts)) return ZR_NOFILE;
  return ZR_OK;
}

int cZIPARCHIVE::ReadCurrent(unsigned long long declared, const std::function<bool(const char*, unsigned)>& take,
                             const std::function<bool()>& finish) {
  auto* zip = static_cast<unzFile>(file);
  int result = ZR_OK;
  unsigned long long total = 0;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    // The call returns the number of bytes read, 0 at the item's end, or a negative minizip or
    // zlib code.
    int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got < 0) {
      result = FromUnz(got);
      break;
    }
    if (got == 0) break;
    if (!take(buffer.data(), static_cast<unsigned>(got))) {
      result = ZR_WRITE;
      break;
    }
    total += static_cast<unsigned>(got);
  }
  // finish runs after a failure too, so the output file is closed in every case.
  if (!finish() && result == ZR_OK) result = ZR_WRITE;
  // The zip library checks the CRC only of an item read to its declared
  // end: a stream that ends early would pass as a whole, shorter file.
  if (result == ZR_OK && total != declared) result = ZR_CORRUPT;
  // The item is always closed. The close reports a CRC mismatch, which counts only when nothing
  // failed before it.
  int closed = unzCloseCurrentFile(zip);
  if (result == ZR_OK && closed != UNZ_OK) result = FromUnz(closed);
  return result;
}

int cZIPARCHIVE::UnpackItem(int index) {
  if (base.empty()) return ZR_ARGS;
  std::vector<std::wstring> parts;
  unsigned long long declared = 0;
  int r = WritableParts(index, parts, declared);
  if (r != ZR_OK) return r;
  // The checked components joined under the "\\?\" form of the base, so that
  // Windows takes the path as it stands and renames nothing after the check.
  std::wstring target = longBase;
  // Every part except the last is a folder, made one level at a time, and an existing one is
  // reused. For {"a","b","f.txt"}: base\a, then base\a\b, then the file base\a\b\f.txt.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    target += parts[i];
    if (!CreateDirectoryW(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return ZR_NOFILE;
    target += L'\\';
  }
  target += parts.back();

  auto* zip = static_cast<unzFile>(file);
  r = unzOpenCurrentFile(zip);
  if (r != UNZ_OK) return FromUnz(r);
  // CREATE_ALWAYS replaces a file already there. With no sharing, nothing else can open the file
  // while it is written.
  cSCOPEDHANDLE out(
      CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.Valid()) {
    // The item was already opened in minizip, so it is closed before returning.
    unzCloseCurrentFile(zip);
    return ZR_NOFILE;
  }
  return ReadCurrent(
      declared,
      [&out](const char* bytes, unsigned count) {
        DWORD written = 0;
        return WriteFile(out.Get(), bytes, count, &written, nullptr) && written == count;
      },
      // The last bytes reach the disk when the file is closed; a close that fails lost them.
      [&out] { return out.Reset(); });
}

int cZIPARCHIVE::TestItem(int index) {
  std::vector<std::wstring> parts;
  unsigned long long declared = 0;
  int r = WritableParts(index, parts, declared);
  if (r != ZR_OK) return r;
  // Testing writes nothing, so no base folder is needed.
  r = unzOpenCurrentFile(static_cast<unzFile>(file));
  if (r != UNZ_OK) return FromUnz(r);
  return ReadCurrent(
      declared, [](const char*, unsigned) { return true; }, [] { return true; });
}

int cZIPARCHIVE::ItemParts(int index, std::vector<std::wstring>& parts, unsigned long long& size) {
  return WritableParts(index, parts, size);
}

int cZIPARCHIVE::CompareItem(int index, HANDLE disk, bool& same) {
  same = false;
  std::vector<std::wstring> parts;
  unsigned long long declared = 0;
  int r = WritableParts(index, parts, declared);
  if (r != ZR_OK) return r;
  LARGE_INTEGER start = {};
  // Rewinds the disk file, so the comparison starts at its first byte whatever was read before.
  if (!SetFilePointerEx(disk, start, nullptr, FILE_BEGIN)) return ZR_READ;
  r = unzOpenCurrentFile(static_cast<unzFile>(file));
  if (r != UNZ_OK) return FromUnz(r);
  bool equal = true;
  std::vector<char> onDisk(64 * 1024);
  r = ReadCurrent(
      declared,
      [&](const char* bytes, unsigned count) {
        while (equal && count > 0) {
          // Each piece is capped at the buffer: a count of 100000 would be read as 65536 bytes,
          // then 34464.
          const DWORD piece = count < onDisk.size() ? count : static_cast<DWORD>(onDisk.size());
          DWORD got = 0;
          equal = ReadFile(disk, onDisk.data(), piece, &got, nullptr) && got == piece &&
                  std::memcmp(onDisk.data(), bytes, piece) == 0;
          bytes += piece;
          count -= piece;
        }
        // The callback returns true even after a mismatch, so the item is still read to its end
        // and its CRC checked; a mismatch only clears equal.
        return true;
      },
      [&] {
        // The file on the disk must end where the item ends.
        char more = 0;
        DWORD got = 0;
        // If one more byte can be read, the disk file is longer than the item.
        if (equal && ReadFile(disk, &more, 1, &got, nullptr) && got != 0) equal = false;
        return true;
      });
  same = r == ZR_OK && equal;
  return r;
}

int cZIPARCHIVE::CheckEmptyItem(int index) {
  std::wstring stored;
  unsigned long long size = 0;
  unsigned long crc = 0;
  const int r = Facts(index, stored, size, crc);
  if (r != ZR_OK) return r;
  if (size != 0) return ZR_ARGS;
  // The CRC-32 of zero bytes is 0, so any other value means the content was lost.
  return crc == 0 ? ZR_OK : ZR_CORRUPT;
}
