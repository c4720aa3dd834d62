#pragma once
// Command lines of the parameter file (printer commands, the alert port line).
#include <array>
#include <vector>

#include "text/ansi_string.h"

// Splits into words: blanks and tabs separate, a double quote opens a quoted
// word that ends at a quote followed by a blank, a tab or the end. Returns the count.
int SplitCommandLine(const AnsiString& text, std::vector<AnsiString>& words);
// The first four words, dequoted and trimmed; missing words are empty.
std::array<AnsiString, 4> SplitCommandWords(const AnsiString& text);
