/*
 * Turns the raw bytes of a parameter file into UTF-8 text and names the encoding it found.
 * DecodeParamBytes first looks for a byte-order mark or for a '<' laid out as UTF-32 or UTF-16,
 * then for an encoding named in an XML declaration. The UTF-16, UTF-32 and Latin-1 readers all
 * emit through AppendUtf8, while the two Greek code pages go through the Windows conversion calls.
 * An encoding it cannot read yields an error text and no UTF-8. FirstInvalidUtf8 separately checks
 * a UTF-8 string and returns the offset of its first bad sequence, or npos.
 */
#include "paramstore/param_encoding.h"

#include <windows.h>

#include <cctype>

namespace {

// Out-of-range values and surrogates become U+FFFD. For example, 0xE9 gives 0xC0 | 3 = 0xC3 and
// then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The cast to unsigned char keeps bytes of 0x80 and above from turning negative.
unsigned Byte(const std::string& s, size_t at) { return static_cast<unsigned char>(s[at]); }

// UTF-16 (little or big endian) from offset on; a lone surrogate becomes U+FFFD.
std::string FromUtf16(const std::string& bytes, size_t from, bool big) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](size_t at) {
    return big ? (Byte(bytes, at) << 8) | Byte(bytes, at + 1) : Byte(bytes, at) | (Byte(bytes, at + 1) << 8);
  };
  // Requiring two bytes per step drops a trailing odd byte.
  for (size_t at = from; at + 1 < bytes.size(); at += 2) {
    unsigned long cp = unit(at);
    // A high unit followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A high unit without a low partner goes on alone and AppendUtf8 replaces it.
    if (cp >= 0xD800 && cp <= 0xDBFF && at + 3 < bytes.size()) {
      const unsigned long low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string FromUtf32(const std::string& bytes, size_t from, bool big) {
  std::string out;
  // One to three trailing bytes are ignored; code points above 0x10FFFF become U+FFFD in
  // AppendUtf8.
  for (size_t at = from; at + 3 < bytes.size(); at += 4) {
    const unsigned long cp =
        big ? (Byte(bytes, at) << 24) | (Byte(bytes, at + 1) << 16) | (Byte(bytes, at + 2) << 8) | Byte(bytes, at + 3)
            : Byte(bytes, at) | (Byte(bytes, at + 1) << 8) | (Byte(bytes, at + 2) << 16) |
                  (static_cast<unsigned long>(Byte(bytes, at + 3)) << 24);
    AppendUtf8(out, cp);
  }
  return out;
}

std::string FromLatin1(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  // Each byte is its own code point, so 0xE9 becomes C3 A9.
  for (const char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

// Through Windows' table of the code page; false when Windows has none.
bool FromCodePage(const std::string& bytes, UINT codePage, std::string& out) {
  out.clear();
  // Empty input succeeds with empty output, since the size query would return 0 and count as
  // failure.
  if (bytes.empty()) return true;
  // The first call only measures; the second fills a buffer of exactly that size.
  const int wide = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (wide <= 0) return false;
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], wide);
  const int narrow = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return false;
  out.assign(static_cast<size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &out[0], narrow, nullptr, nullptr);
  return true;
}

bool StartsWith(const std::string& s, const char* prefix, size_t n) {
  return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

// The encoding the declaration names ("" for none), lower case; read from
// an ASCII "<?xml ... ?>" at the start of the file, the only place one may be.
std::string DeclaredEncoding(const std::string& bytes) {
  if (!StartsWith(bytes, "<?xml", 5)) return "";
  const size_t end = bytes.find("?>");
  // A "?>" beyond the first 1024 bytes counts as no declaration.
  if (end == std::string::npos || end > 1024) return "";
  const std::string declaration = bytes.substr(0, end);
  // Takes the first "encoding" in the declaration, then expects optional spaces, '=' and a quoted
  // name.
  size_t at = declaration.find("encoding");
  if (at == std::string::npos) return "";
  at += 8;
  while (at < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[at]))) ++at;
  if (at >= declaration.size() || declaration[at] != '=') return "";
  ++at;
  while (at < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[at]))) ++at;
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return "";
  const char quote = declaration[at++];
  const size_t close = declaration.find(quote, at);
  if (close == std::string::npos) return "";
  std::string name = declaration.substr(at, close - at);
  // Encoding names are ASCII: no locale takes part.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

}  // namespace

// Returns the offset of the lead byte that starts the bad sequence. "A\xC3" gives 1 because the
// sequence is cut short, and C0 80 gives its own start because it decodes to 0, below the 0x80 a
// two-byte form needs.
size_t FirstInvalidUtf8(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const unsigned c = Byte(text, at);
    size_t length = 0;
    unsigned long cp = 0, least = 0;
    if (c < 0x80) {
      ++at;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, cp = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, cp = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, cp = c & 0x07, least = 0x10000;
    } else {
      return at;
    }
    if (at + length > text.size()) return at;
    for (size_t i = 1; i < length; ++i) {
      const unsigned next = Byte(text, at + i);
      if ((next & 0xC0) != 0x80) return at;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and what lies past Unicode are no UTF-8 either.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return at;
    at += length;
  }
  return std::string::npos;
}

sPARAMTEXT DecodeParamBytes(const std::string& bytes) {
  sPARAMTEXT text;
  // A byte-order mark, or "<?" in a wide form without one.
  if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
    text.encoding = "UTF-8";
    text.utf8 = bytes.substr(3);
    return text;
  }
  // UTF-32LE must be tested before UTF-16LE, since FF FE 00 00 also starts with the UTF-16LE mark
  // FF FE.
  if (StartsWith(bytes, "\xFF\xFE\0\0", 4) || StartsWith(bytes, "<\0\0\0", 4)) {
    text.encoding = "UTF-32LE";
    // With no mark the '<' is the first character, so reading starts at offset 0 and keeps it.
    text.utf8 = FromUtf32(bytes, bytes[0] == '<' ? 0 : 4, false);
    return text;
  }
  if (StartsWith(bytes, "\0\0\xFE\xFF", 4) || StartsWith(bytes, "\0\0\0<", 4)) {
    text.encoding = "UTF-32BE";
    text.utf8 = FromUtf32(bytes, bytes[3] == '<' ? 0 : 4, true);
    return text;
  }
  if (StartsWith(bytes, "\xFF\xFE", 2) || StartsWith(bytes, "<\0?\0", 4)) {
    text.encoding = "UTF-16LE";
    text.utf8 = FromUtf16(bytes, bytes[0] == '<' ? 0 : 2, false);
    return text;
  }
  if (StartsWith(bytes, "\xFE\xFF", 2) || StartsWith(bytes, "\0<\0?", 4)) {
    text.encoding = "UTF-16BE";
    // A leading zero byte means the no-mark form, so nothing is skipped.
    text.utf8 = FromUtf16(bytes, bytes[0] == '\0' ? 0 : 2, true);
    return text;
  }
  const std::string declared = DeclaredEncoding(bytes);
  // These bytes are copied unchanged and are not checked for valid UTF-8 here.
  if (declared.empty() || declared == "utf-8" || declared == "utf8" || declared == "us-ascii" || declared == "ascii") {
    text.encoding = "UTF-8";
    text.utf8 = bytes;
    return text;
  }
  if (declared == "iso-8859-1" || declared == "latin1" || declared == "iso_8859-1" || declared == "latin-1") {
    text.encoding = "ISO-8859-1";
    text.utf8 = FromLatin1(bytes);
    return text;
  }
  // The suite's own Greek code pages; ISO-8859-7 differs from 1253 in a few letters.
  const UINT codePage = declared == "windows-1253" || declared == "cp1253"                            ? 1253
                        : declared == "iso-8859-7" || declared == "iso_8859-7" || declared == "greek" ? 28597
                                                                                                      : 0;
  // Other names give code page 0; a conversion that fails falls through to the error too.
  if (codePage && FromCodePage(bytes, codePage, text.utf8)) {
    text.encoding = codePage == 1253 ? "windows-1253" : "ISO-8859-7";
    return text;
  }
  // The declared name is reported as the encoding, and utf8 stays empty.
  text.encoding = declared;
  text.error = "The file declares encoding \"" + declared + "\", which this tool cannot read; nothing was changed";
  return text;
}
