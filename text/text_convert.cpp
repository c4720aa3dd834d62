/*
 * Wraps the Win32 conversion calls in two passes: first ask for the output length, then size a
 * string and convert into it. Any failure, or a length that differs between the passes, gives
 * empty text. The UTF-8 and system-ANSI helpers chain through wide text, so AnsiToUtf8 is two
 * conversions and gives empty text if either one fails.
 */
#include "text/text_convert.h"

#include <windows.h>

std::wstring AnsiToWide(const AnsiString& text, unsigned codePage) {
  if (text.empty()) return std::wstring();
  // The byte count is passed rather than -1, so embedded NULs are converted and no terminator is
  // counted in n.
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n) != n)
    return std::wstring();
  return out;
}

AnsiString WideToAnsi(const std::wstring& text, unsigned codePage) {
  if (text.empty()) return AnsiString();
  // UTF-8 takes no default character; the others map the unknown to '?'
  // rather than to a look-alike ("é" to "e"), which would change a name's spelling.
  const bool utf8 = codePage == CP_UTF8;
  const char* fallback = utf8 ? nullptr : "?";
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int n =
      WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, fallback, nullptr);
  if (n <= 0) return AnsiString();
  AnsiString out(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), &out[0], n, fallback, nullptr) !=
      n)
    return AnsiString();
  return out;
}

std::wstring Utf8ToWide(const std::string& text) { return AnsiToWide(text, CP_UTF8); }
std::string WideToUtf8(const std::wstring& text) { return WideToAnsi(text, CP_UTF8); }
std::string AnsiToUtf8(const AnsiString& text) { return WideToUtf8(AnsiToWide(text)); }
AnsiString Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }
std::wstring SystemAnsiToWide(const std::string& text) { return AnsiToWide(text, CP_ACP); }
std::string WideToSystemAnsi(const std::wstring& text) { return WideToAnsi(text, CP_ACP); }
