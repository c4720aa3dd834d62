#pragma once
// What an archive item may be called on the disk: the stored name made a
// relative path, and each of its parts one that Windows writes as named.
// Every rule about an item's name is here, so that one reading shows them all.
#include <string>
#include <vector>

// Zip archives made on Windows separate with '\\', everywhere else with '/'.
bool IsZipSeparator(wchar_t c);

// The stored name as a relative path: drive letters, leading separators and
// every parent-folder step dropped, repeatedly.
std::wstring CleanZipItemName(const std::wstring& stored);

// Splits a cleaned relative path into the components it will be written as;
// false when a component is one Windows would not write as named (a device
// name such as COM1 or lpt1.txt, dots only, a trailing dot or blank, ":",
// a wildcard or control character, more than 255 characters) or there is none.
bool SplitSafeZipPath(const std::wstring& relative, std::vector<std::wstring>& components);
