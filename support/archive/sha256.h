#pragma once
// SHA-256 of a file, with what Windows itself offers: CNG (bcrypt.dll) from
// Vista on, CryptoAPI's AES provider on XP SP3, which has no CNG.
#include <string>

#include "text/ansi_string.h"

enum class eHASHPROVIDER {
  kAuto,       // CNG where bcrypt.dll has it, else CryptoAPI
  kCng,        // CNG only; fails where bcrypt.dll is missing
  kCryptoApi,  // CryptoAPI only (PROV_RSA_AES), as on XP SP3
};

// The file's SHA-256 as 64 lowercase hexadecimal digits. The file is read in
// chunks, so its size does not matter, and by its "\\?\" form, so neither does
// its path's length. False with a text naming the file and the Windows error.
bool Sha256OfFile(const std::wstring& path, std::string& hexLower, AnsiString& error,
                  eHASHPROVIDER provider = eHASHPROVIDER::kAuto);
