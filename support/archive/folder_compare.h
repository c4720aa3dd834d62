#pragma once
// How a folder on the disk stands to the items of an archive that would
// make it: a runtime found in place is trusted only when it is, byte for
// byte, what the archive given would unpack.
#include <string>
#include <vector>

#include "support/archive/zip_archive.h"
#include "text/ansi_string.h"

struct sFOLDERDIFF {
  // Paths relative to the folder.
  std::vector<std::wstring> missing;  // a file of the archive that is not there
  std::vector<std::wstring> extra;    // a file (or link) there that the archive does not hold
  std::vector<std::wstring> changed;  // there, with other bytes
  std::vector<std::wstring> inUse;    // held open for writing by another program: not compared
  bool Equal() const { return missing.empty() && extra.empty() && changed.empty() && inUse.empty(); }
  // "php.exe changed; ext\php_x.dll extra; php.ini missing" for the first few,
  // then "and N more".
  AnsiString Text(size_t most = 4) const;
};

// Compares folder with the archive's items below top (the folder's own name
// in the archive, "php8"): each of their files must be in the folder with the
// same bytes, and the folder may hold no other file. Empty items need not be
// there (the unpacking writes none) and folders count only by what they hold.
// Each file is opened so that nobody may write it while it is compared, and
// without following a link; a link is never entered. ZR_OK, or the first
// failure of the archive or of a listing.
int CompareFolderWithArchive(cZIPARCHIVE& zip, int count, const std::wstring& folder, const std::wstring& top,
                             sFOLDERDIFF& diff);
