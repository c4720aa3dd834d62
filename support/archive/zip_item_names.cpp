#include "support/archive/zip_item_names.h"

#include <cwchar>
#include <cwctype>

#include "support/files/path_names.h"

bool IsZipSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring CleanZipItemName(const std::wstring& stored) {
  std::wstring name = stored;
  for (bool changed = true; changed;) {
    changed = false;
    if (name.size() >= 2 && name[1] == L':' && iswalpha(name[0])) {
      name.erase(0, 2);
      changed = true;
    }
    while (!name.empty() && IsZipSeparator(name[0])) {
      name.erase(0, 1);
      changed = true;
    }
    // Everything up to and including the last parent-folder step goes.
    size_t cut = std::wstring::npos;
    for (size_t i = 0; i + 4 <= name.size(); ++i)
      if (IsZipSeparator(name[i]) && name[i + 1] == L'.' && name[i + 2] == L'.' && IsZipSeparator(name[i + 3]))
        cut = i + 4;
    if (cut != std::wstring::npos) {
      name.erase(0, cut);
      changed = true;
    }
    // A parent step at the very start, or the whole name a parent step.
    if (name.size() >= 3 && name[0] == L'.' && name[1] == L'.' && IsZipSeparator(name[2])) {
      name.erase(0, 3);
      changed = true;
    }
    if (name == L".." || (name.size() >= 3 && name.compare(name.size() - 3, 3, L"/..") == 0) ||
        (name.size() >= 3 && name.compare(name.size() - 3, 3, L"\\..") == 0)) {
      name.clear();
      changed = true;
    }
  }
  return name;
}

namespace {

// A component that Windows would write as named: not a device, not made of
// dots only, no trailing dot or blank (Windows strips them), no stream
// separator, no wildcard or control character, not longer than a file name may be.
bool IsPlainComponent(const std::wstring& c) {
  if (c.size() > 255 || c.find_first_not_of(L'.') == std::wstring::npos) return false;
  if (c.back() == L'.' || c.back() == L' ') return false;
  for (wchar_t ch : c)
    if (ch < 0x20 || ch == 0x7F || wcschr(L":<>\"|?*", ch)) return false;
  return !IsDeviceName(c);
}
}  // namespace

bool SplitSafeZipPath(const std::wstring& relative, std::vector<std::wstring>& components) {
  components.clear();
  std::wstring part;
  for (size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && !IsZipSeparator(relative[i])) {
      part += relative[i];
      continue;
    }
    if (!part.empty()) {
      if (!IsPlainComponent(part)) return false;
      components.push_back(part);
    }
    part.clear();
  }
  return !components.empty();
}
