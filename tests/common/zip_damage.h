#pragma once
// Archives made hostile after they were built: fields of an item's headers,
// and the item count of the end record, set to what they should not say.
#include <string>

#include "text/ansi_string.h"

// The declared (uncompressed) size and the CRC of an item, in its local
// header and its directory entry alike (the zip library refuses the two when
// they disagree). False when the item was not found in both.
bool SetDeclaredSize(const AnsiString& archive, const std::string& item, unsigned long size);
bool SetCrc(const AnsiString& archive, const std::string& item, unsigned long crc);
// The item count of the end record.
bool SetDeclaredCount(const AnsiString& archive, unsigned count);
// A zip64 end record with this count put before the end record, as archives
// of more than 65,535 items have it.
bool SetZip64Count(const AnsiString& archive, unsigned long long count);
