#pragma once
// The system's narrow text: code page 1253 bytes in a std::string.
#include <cstdarg>
#include <string>

using AnsiString = std::string;

// printf-style formatting into an AnsiString; never truncates.
AnsiString StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
AnsiString StrFormatV(const char* fmt, va_list args);

// Leading and trailing blanks and control characters removed.
AnsiString TrimText(const AnsiString& text);

// ASCII-only case folding; enough for file names and keywords.
AnsiString LowerAscii(AnsiString text);
AnsiString UpperAscii(AnsiString text);
bool SameTextAscii(const AnsiString& a, const AnsiString& b);
bool StartsWithNoCase(const AnsiString& text, const AnsiString& prefix);

// A decimal integer filling the whole text: optional sign, digits, no blanks,
// within 32 bits.
bool TryStrToInt(const AnsiString& text, int& value);
// Decimal integer of the trimmed text; fallback when it is not one.
int ToIntDef(const AnsiString& text, int fallback);
// C's atol: leading blanks skipped, digits read as far as they go, 0 without any.
long AtoL(const AnsiString& text);
// C's atof after every ',' became '.': the number at the start, 0 without one.
double AtoFComma(const AnsiString& text);

// The file-name part of a path (after the last '\' or '/').
AnsiString ExtractFileName(const AnsiString& path);
// The folder part of a path, without the trailing separator.
AnsiString ExtractFileDir(const AnsiString& path);
// The path with a '\' added when it does not end in one (empty stays empty).
AnsiString WithTrailingBackslash(const AnsiString& path);
