/*
 * Decides whether a path component names a Windows device, by matching its upper-cased stem, cut
 * at the first dot and stripped of trailing blanks, against the reserved names.
 */
#include "support/files/path_names.h"

#include <cwchar>

bool IsDeviceName(const std::wstring& component) {
  std::wstring stem = component.substr(0, component.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
    if (stem == device) return true;
  if (stem.size() == 4 && (wcsncmp(stem.c_str(), L"COM", 3) == 0 || wcsncmp(stem.c_str(), L"LPT", 3) == 0)) {
    const wchar_t n = stem[3];
    // Digits 0 to 9 and superscripts 1 to 3 count: "COM0" matches, while "COM10" is too long and
    // falls through to false.
    return (n >= L'0' && n <= L'9') || n == L'\u00B9' || n == L'\u00B2' || n == L'\u00B3';
  }
  return false;
}
