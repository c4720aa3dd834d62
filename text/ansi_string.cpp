/*
 * Helpers over AnsiString: printf formatting without truncation, trimming, ASCII case folding,
 * strict and lenient number parsing, and path splitting, each returning a new string or value.
 */
#include "text/ansi_string.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

AnsiString StrFormatV(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[256];
  // The first attempt uses a copy of args, because a va_list can be read only once. vsnprintf
  // returns the full length needed, so a 300-character result takes a second pass into a 301-byte
  // buffer using the original args.
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return AnsiString();
  if (static_cast<size_t>(n) < sizeof small) return AnsiString(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  return AnsiString(big.data(), static_cast<size_t>(n));
}

AnsiString StrFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  AnsiString out = StrFormatV(fmt, args);
  va_end(args);
  return out;
}

AnsiString TrimText(const AnsiString& text) {
  // Every byte at or below ' ' counts as blank, control characters included; text that is all
  // blank gives "".
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

AnsiString LowerAscii(AnsiString text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

AnsiString UpperAscii(AnsiString text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool SameTextAscii(const AnsiString& a, const AnsiString& b) { return LowerAscii(a) == LowerAscii(b); }

bool StartsWithNoCase(const AnsiString& text, const AnsiString& prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

bool TryStrToInt(const AnsiString& text, int& value) {
  // A leading blank is rejected here because strtoll would skip it.
  if (text.empty() || static_cast<unsigned char>(text[0]) <= ' ') return false;
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  // The end checks reject trailing text such as "12x" and a NUL inside the text. "3000000000" fits
  // in a long long but fails the INT_MAX test.
  if (end == s || *end != '\0' || end != s + text.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

int ToIntDef(const AnsiString& text, int fallback) {
  int v = 0;
  // Trims first, so " 42 " gives 42 even though TryStrToInt alone would reject it.
  return TryStrToInt(TrimText(text), v) ? v : fallback;
}

long AtoL(const AnsiString& text) { return std::atol(text.c_str()); }

double AtoFComma(const AnsiString& text) {
  AnsiString t = text;
  for (char& c : t)
    if (c == ',') c = '.';
  // The C library keeps its own "C" locale: the Greek thread locale set at
  // start-up does not turn '.' into something else.
  return std::atof(t.c_str());
}

AnsiString ExtractFileName(const AnsiString& path) {
  size_t p = path.find_last_of("\\/");
  return p == AnsiString::npos ? path : path.substr(p + 1);
}

AnsiString ExtractFileDir(const AnsiString& path) {
  size_t p = path.find_last_of("\\/");
  return p == AnsiString::npos ? AnsiString() : path.substr(0, p);
}

AnsiString WithTrailingBackslash(const AnsiString& path) {
  // An empty path stays empty rather than becoming a bare "\".
  if (path.empty() || path.back() == '\\') return path;
  return path + "\\";
}
