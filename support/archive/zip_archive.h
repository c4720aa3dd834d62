#pragma once
// Reading a zip archive item by item and unpacking items below a base folder,
// over minizip's unzip interface. An item never lands outside the base
// folder: its stored name is cleaned to a relative path first.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "support/archive/zip_item_names.h"
#include "text/ansi_string.h"

// Result codes of the zip layer, each with its text.
enum eZIPRESULT {
  ZR_OK = 0,
  ZR_NODUPH,
  ZR_NOFILE,
  ZR_NOALLOC,
  ZR_WRITE,
  ZR_NOTFOUND,
  ZR_MORE,
  ZR_CORRUPT,
  ZR_READ,
  ZR_ARGS,
  ZR_NOTMMAP,
  ZR_MEMSIZE,
  ZR_FAILED,
  ZR_ENDED,
  ZR_MISSIZE,
  ZR_PARTIALUNZ,
  ZR_ZMODE,
  ZR_NOTINITED,
  ZR_SEEK,
  ZR_NOCHANGE,
  ZR_FLATE,
};

// The short English text of a result; "unknown zip result code" for others.
AnsiString ZipResultText(int result);

class cZIPARCHIVE {
 public:
  cZIPARCHIVE() = default;
  ~cZIPARCHIVE() { Close(); }
  cZIPARCHIVE(const cZIPARCHIVE&) = delete;
  cZIPARCHIVE& operator=(const cZIPARCHIVE&) = delete;

  // False when the file cannot be opened as an archive.
  bool Open(const AnsiString& path);
  // The number of items, once the central directory was walked to its end and
  // holds exactly the items its end record declares (ZR_CORRUPT otherwise, and
  // for a count beyond what an int holds).
  int ItemCount(int& count);
  // The sum of the declared sizes of items 0 to count - 1.
  int UnpackedSize(int count, unsigned long long& total);
  int SetBaseFolder(const std::wstring& folder);
  // Item i (from 0): its name as stored (code page 1253) and its uncompressed size.
  int GetItem(int index, AnsiString& name, unsigned long long& size);
  // Unpacks item i to its cleaned name below the base folder; an item whose
  // name is not a plain file path there fails with ZR_NOFILE. An item counts
  // as unpacked only when exactly its declared size was written and its CRC
  // matched; a short one is ZR_CORRUPT.
  int UnpackItem(int index);
  // What UnpackItem would give for item i, with nothing written: the name
  // checked, the item read to its end, its size and CRC compared.
  int TestItem(int index);
  // Item i's cleaned name as the parts it would be written as, and its
  // declared size; ZR_NOFILE for a folder item or a name that is no plain
  // file path (see UnpackItem).
  int ItemParts(int index, std::vector<std::wstring>& parts, unsigned long long& size);
  // Compares item i, read through as UnpackItem reads it, with the bytes of
  // the open file from its start: same is true when they are equal to the
  // last byte. ZR_OK, or the item's own failure (a damaged item is not a
  // different file).
  int CompareItem(int index, HANDLE file, bool& same);
  // An item declared empty, which is not written: ZR_CORRUPT when its CRC is
  // not that of nothing (its content was lost, not absent).
  int CheckEmptyItem(int index);
  void Close();

 private:
  int GoTo(int index);
  // Goes to item i and gives its stored name, declared size and CRC.
  int Facts(int index, std::wstring& stored, unsigned long long& size, unsigned long& crc);
  // Goes to item i and splits its cleaned name into the parts it is written as.
  int WritableParts(int index, std::vector<std::wstring>& parts, unsigned long long& declared);
  // Reads the current item to its end, handing each piece to take (false:
  // ZR_WRITE), and checks its size and CRC; closes it.
  int ReadCurrent(unsigned long long declared, const std::function<bool(const char*, unsigned)>& take,
                  const std::function<bool()>& finish);
  void* file = nullptr;  // minizip's unzFile
  std::wstring path;     // the archive's
  std::wstring base;
  std::wstring longBase;  // the base's full path in its "\\?\" form, ending in '\'
  int current = -1;
};
