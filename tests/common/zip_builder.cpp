/*
 * Writes each item as a zip entry through minizip, deflated at level 6 or stored, and returns
 * false if any step or the final close fails.
 */
#include "tests/common/zip_builder.h"

#include <zip.h>

bool BuildZip(const AnsiString& path, const std::vector<sZIPITEM>& items) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& item : items) {
    zip_fileinfo info = {};
    ok = ok && zipOpenNewFileInZip64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     item.compress ? Z_DEFLATED : 0, item.compress ? 6 : 0, 1) == ZIP_OK;
    ok = ok && (item.data.empty() ||
                zipWriteInFileInZip(zip, item.data.data(), static_cast<unsigned>(item.data.size())) == ZIP_OK);
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // Once ok turns false the later steps are skipped, but the archive is still closed.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}
