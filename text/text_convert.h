#pragma once
// The one place where text changes encoding. Narrow text is code page 1253
// unless a function says otherwise; a character 1253 cannot hold becomes '?',
// and a failed conversion gives empty text.
#include <string>

#include "text/ansi_string.h"

constexpr unsigned kGreekCodePage = 1253;

std::wstring AnsiToWide(const AnsiString& text, unsigned codePage = kGreekCodePage);
AnsiString WideToAnsi(const std::wstring& text, unsigned codePage = kGreekCodePage);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::string AnsiToUtf8(const AnsiString& text);
AnsiString Utf8ToAnsi(const std::string& text);

// The system's ANSI code page (CP_ACP), for the few places that use it.
std::wstring SystemAnsiToWide(const std::string& text);
std::string WideToSystemAnsi(const std::wstring& text);
