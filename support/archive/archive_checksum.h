#pragma once
// Whether an archive is the one its publisher released: its SHA-256 against
// the checksum published beside it (<archive>.sha256) or given by the caller.
#include <string>

#include "support/archive/sha256.h"
#include "text/ansi_string.h"

// A SHA-256 as published: 64 hexadecimal digits in any case. The digits in
// lowercase, or "" with the reason it is none.
bool ParseSha256Hex(const AnsiString& text, std::string& hexLower, AnsiString& why);

// The checksum in the text of a checksum file for the file archiveName (a base
// name): sha256sum's lines ("<hex>  name", "<hex> *name", or the digits alone)
// or CertUtil -hashfile's output. A UTF-8 or UTF-16 byte order mark, CRLF line
// ends and blank lines are taken. False with the reason, one short clause.
bool ParseChecksumText(const std::string& content, const AnsiString& archiveName, std::string& hexLower,
                       AnsiString& why);

enum class eCHECKSUM { kNone, kMatched, kMismatch, kUnreadable };
struct sCHECKSUMRESULT {
  eCHECKSUM outcome;
  AnsiString text;  // one line for the technician
};

// The archive against givenHex when it is not empty, else against the file
// archivePath + ".sha256" when there is one. kNone when there is neither; a
// checksum file that exists but cannot be read or parsed is kUnreadable, and
// so is an archive that cannot be read.
sCHECKSUMRESULT VerifyArchiveChecksum(const AnsiString& archivePath, const AnsiString& givenHex,
                                      eHASHPROVIDER provider = eHASHPROVIDER::kAuto);
