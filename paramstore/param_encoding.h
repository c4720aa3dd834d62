#pragma once
// The text of a parameter file as the store reads it: UTF-8, whatever the
// file was written in. XML names its encoding in the file; the XML library
// decodes UTF-8, UTF-16, UTF-32 and Latin-1, and takes any other declared
// encoding for UTF-8 as it is, so a file in the suite's own Greek code page
// would be read byte for byte and saved again as text that is not UTF-8
// under a declaration that no longer names its encoding: no XML reader would
// take it. Such a file is decoded here; one in a code page this tool does
// not know is refused before anything is changed.
#include <string>

#include "text/ansi_string.h"

struct sPARAMTEXT {
  std::string utf8;      // the document as UTF-8 (no byte-order mark), when error is empty
  std::string encoding;  // what the file was in: "UTF-8", "UTF-16LE", "windows-1253", ...
  AnsiString error;      // "The file declares encoding \"X\", which this tool cannot read; nothing was changed"
};

// Decodes a parameter file's bytes: a byte-order mark or the byte pattern of
// "<?xml" in UTF-16 or UTF-32 decides first, then the declaration's encoding
// (none, UTF-8 and US-ASCII are UTF-8; ISO-8859-1 and Latin-1; windows-1253
// and ISO-8859-7, the suite's own). Bytes that are not valid UTF-8 in a UTF-8
// file are kept as they are (the save then refuses them).
sPARAMTEXT DecodeParamBytes(const std::string& bytes);

// Where text that is not valid UTF-8 begins; std::string::npos when it all is.
size_t FirstInvalidUtf8(const std::string& text);
