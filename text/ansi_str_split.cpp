/*
 * Cuts the text at every separator character in one pass, then pads with empty pieces up to the
 * minimum; indexing returns a copy, or "" when out of range.
 */
#include "text/ansi_str_split.h"

cANSISTRSPLIT::cANSISTRSPLIT(const AnsiString& text, const AnsiString& separators, int minimum) {
  split(text, separators, minimum);
}

void cANSISTRSPLIT::split(const AnsiString& text, const AnsiString& separators, int minimum) {
  parts.clear();
  if (!text.empty()) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (separators.find(text[i]) != AnsiString::npos) {
        parts.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    // The text after the last separator always becomes a piece, so "a," gives "a" and "".
    parts.push_back(text.substr(start));
  }
  while (count() < minimum) parts.emplace_back();
}

AnsiString cANSISTRSPLIT::operator[](int index) const {
  if (index < 0 || index >= count()) return AnsiString();
  return parts[static_cast<size_t>(index)];
}
