#pragma once
// What a name in a path means to Windows beyond its letters.
#include <string>

// Windows opens a device, not a file, for these names (CON, NUL, COM1, LPT1,
// ...), with any extension and trailing blanks: "com1.txt" is the port.
bool IsDeviceName(const std::wstring& component);
