#pragma once
// The end record and central directory of a zip archive, read on their own:
// the zip library believes the item count of the end record and stops there,
// so an archive whose count is understated would be unpacked in part and
// look whole.
#include <string>

struct sZIPDIRECTORY {
  unsigned long long declared = 0;  // the item count the end record (or its zip64 form) gives
  unsigned long long walked = 0;    // the items the central directory holds, walked to its end
};

// Reads the end record and walks every entry of the central directory.
// False when the archive's structure is damaged: no end record, a directory
// outside the file, an entry without its signature, or entries that do not
// end exactly where the directory does.
bool ReadZipDirectory(const std::wstring& path, sZIPDIRECTORY& directory);
