#include "support/archive/zip_directory.h"

#include <windows.h>

#include <vector>

#include "support/files/file_utils.h"
#include "platform/scoped_win.h"

namespace {

constexpr unsigned long kEndSignature = 0x06054b50;
constexpr unsigned long kZip64EndSignature = 0x06064b50;
constexpr unsigned long kZip64LocatorSignature = 0x07064b50;
constexpr unsigned long kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22, kLocatorSize = 20, kZip64EndSize = 56, kEntrySize = 46;
// The end record is followed by at most a 64 KB comment.
constexpr size_t kEndSearch = kEndSize + 0xFFFF;
// A PHP distribution's directory is a few hundred KB; one beyond this is no archive of ours.
constexpr unsigned long long kLargestDirectory = 256ull * 1024 * 1024;

unsigned long long Little(const unsigned char* p, int bytes) {
  unsigned long long value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

class cREADER {
 public:
  explicit cREADER(const std::wstring& path)
      : h(CreateFileW(LongPathForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~cREADER() { cAUTOHANDLE owner(&h); }
  cREADER(const cREADER&) = delete;
  cREADER& operator=(const cREADER&) = delete;

  bool Size(unsigned long long& size) const {
    LARGE_INTEGER s;
    if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &s)) return false;
    size = static_cast<unsigned long long>(s.QuadPart);
    return true;
  }
  bool Read(unsigned long long offset, size_t count, std::vector<unsigned char>& bytes) const {
    bytes.assign(count, 0);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    size_t done = 0;
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return false;
    while (done < count) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(count - done > (1u << 20) ? (1u << 20) : count - done);
      if (!ReadFile(h, bytes.data() + done, want, &got, nullptr) || got == 0) return false;
      done += got;
    }
    return true;
  }

 private:
  HANDLE h;
};

}  // namespace

bool ReadZipDirectory(const std::wstring& path, sZIPDIRECTORY& directory) {
  directory = {};
  cREADER file(path);
  unsigned long long size = 0;
  if (!file.Size(size) || size < kEndSize) return false;

  // The last end record in the file's tail.
  const size_t tail = static_cast<size_t>(size < kEndSearch ? size : kEndSearch);
  std::vector<unsigned char> bytes;
  if (!file.Read(size - tail, tail, bytes)) return false;
  size_t end = tail;
  for (size_t i = tail - kEndSize + 1; i-- > 0;) {
    if (Little(&bytes[i], 4) == kEndSignature) {
      end = i;
      break;
    }
  }
  if (end == tail) return false;
  unsigned long long endAt = size - tail + end;
  unsigned long long declared = Little(&bytes[end + 10], 2);
  unsigned long long dirSize = Little(&bytes[end + 12], 4);
  unsigned long long dirEnd = endAt;  // the directory ends where its end record begins

  // Counts and sizes too large for the end record are in its zip64 form,
  // found through the locator just before it.
  if (declared == 0xFFFF || dirSize == 0xFFFFFFFF || Little(&bytes[end + 16], 4) == 0xFFFFFFFF) {
    std::vector<unsigned char> locator, record;
    if (endAt < kLocatorSize || !file.Read(endAt - kLocatorSize, kLocatorSize, locator) ||
        Little(&locator[0], 4) != kZip64LocatorSignature)
      return false;
    const unsigned long long recordAt = Little(&locator[8], 8);
    if (recordAt + kZip64EndSize > endAt - kLocatorSize || !file.Read(recordAt, kZip64EndSize, record) ||
        Little(&record[0], 4) != kZip64EndSignature)
      return false;
    declared = Little(&record[32], 8);
    dirSize = Little(&record[40], 8);
    dirEnd = recordAt;
  }
  directory.declared = declared;
  if (dirSize > dirEnd || dirSize > kLargestDirectory) return false;

  std::vector<unsigned char> entries;
  if (!file.Read(dirEnd - dirSize, static_cast<size_t>(dirSize), entries)) return false;
  size_t at = 0;
  // Each entry takes at least its fixed part, which bounds the walk.
  for (size_t steps = 0; at < entries.size() && steps <= entries.size() / kEntrySize; ++steps) {
    if (entries.size() - at < kEntrySize || Little(&entries[at], 4) != kEntrySignature) return false;
    at += kEntrySize + Little(&entries[at + 28], 2) + Little(&entries[at + 30], 2) + Little(&entries[at + 32], 2);
    ++directory.walked;
  }
  return at == entries.size();
}
