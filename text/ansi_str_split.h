#pragma once
// Splits a narrow text at any of a set of separator characters: k separators
// give k + 1 pieces, empty pieces count, an empty text gives none, and an
// index past the end gives "". A minimum number of pieces pads with "".
#include <vector>

#include "text/ansi_string.h"

class cANSISTRSPLIT {
 public:
  cANSISTRSPLIT() = default;
  cANSISTRSPLIT(const AnsiString& text, const AnsiString& separators, int minimum = 0);

  // Discards the old pieces and splits again.
  void split(const AnsiString& text, const AnsiString& separators, int minimum = 0);
  int count() const { return static_cast<int>(parts.size()); }
  AnsiString operator[](int index) const;

 private:
  std::vector<AnsiString> parts;
};
