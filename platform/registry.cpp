/*
 * Wraps one registry root and at most one open key, held by a cREGKEY; every open first closes the
 * key held before. Each read, write or delete converts names and data between code page 1253 and
 * wide text, works on the open key, stores the Windows status in lastError_ and returns whether it
 * succeeded, failing at once when no key is open.
 */
#include "platform/registry.h"

#include <vector>

#include "text/text_convert.h"

namespace {
std::wstring KeyPath(const AnsiString& key) {
  size_t b = 0;
  while (b < key.size() && key[b] == '\\') ++b;
  return AnsiToWide(key.substr(b));
}
}  // namespace

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
  // Closing first means a failed open leaves no key open rather than the previous one.
  CloseKey();
  HKEY h = nullptr;
  lastError_ = RegOpenKeyExW(root_, KeyPath(key).c_str(), 0, KEY_READ | view_, &h);
  if (lastError_ != ERROR_SUCCESS) return false;
  key_.Reset(h);
  return true;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
  CloseKey();
  HKEY h = nullptr;
  std::wstring path = KeyPath(key);
  if (canCreate)
    lastError_ = RegCreateKeyExW(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE | view_,
                                 nullptr, &h, nullptr);
  else lastError_ = RegOpenKeyExW(root_, path.c_str(), 0, KEY_READ | KEY_WRITE | view_, &h);
  if (lastError_ != ERROR_SUCCESS) return false;
  key_.Reset(h);
  return true;
}

void TRegistry::CloseKey() { key_.Reset(); }

bool TRegistry::ValueExists(const AnsiString& name) const {
  if (!key_.Valid()) return false;
  lastError_ = RegQueryValueExW(key_.Get(), AnsiToWide(name).c_str(), nullptr, nullptr, nullptr, nullptr);
  return lastError_ == ERROR_SUCCESS;
}

bool TRegistry::ReadString(const AnsiString& name, AnsiString& out) const {
  if (!key_.Valid()) return false;
  std::wstring wname = AnsiToWide(name);
  DWORD type = 0, size = 0;
  lastError_ = RegQueryValueExW(key_.Get(), wname.c_str(), nullptr, &type, nullptr, &size);
  if (lastError_ != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    lastError_ = ERROR_INVALID_DATATYPE;
    return false;
  }
  // The first query gave the size in bytes; one extra character is allotted and one more stays
  // outside the size offered, so the text always ends in a null: 6 bytes gives 5 characters with 8
  // bytes offered.
  std::vector<wchar_t> buf(size / sizeof(wchar_t) + 2, L'\0');
  DWORD bytes = static_cast<DWORD>((buf.size() - 1) * sizeof(wchar_t));
  lastError_ = RegQueryValueExW(key_.Get(), wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes);
  if (lastError_ != ERROR_SUCCESS) return false;
  // Stored strings may or may not carry their terminating null.
  size_t chars = bytes / sizeof(wchar_t);
  while (chars > 0 && buf[chars - 1] == L'\0') --chars;
  // "AB" stored with its null is 6 bytes, 3 characters, trimmed to 2.
  out = WideToAnsi(std::wstring(buf.data(), chars));
  return true;
}

bool TRegistry::ReadInteger(const AnsiString& name, int& out) const {
  if (!key_.Valid()) return false;
  DWORD type = 0, value = 0, size = sizeof value;
  lastError_ =
      RegQueryValueExW(key_.Get(), AnsiToWide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (lastError_ != ERROR_SUCCESS) return false;
  // A larger value such as a REG_QWORD already fails the query itself, its data not fitting the
  // four bytes offered.
  if (type != REG_DWORD || size != sizeof value) {
    lastError_ = ERROR_INVALID_DATATYPE;
    return false;
  }
  // Values above INT_MAX come back negative: 0xFFFFFFFF reads as -1, the same bits WriteInteger
  // stores for -1.
  out = static_cast<int>(value);
  return true;
}

bool TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
  if (!key_.Valid()) return false;
  std::wstring data = AnsiToWide(value);
  lastError_ =
      RegSetValueExW(key_.Get(), AnsiToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  return lastError_ == ERROR_SUCCESS;
}

bool TRegistry::WriteInteger(const AnsiString& name, int value) {
  if (!key_.Valid()) return false;
  DWORD v = static_cast<DWORD>(value);
  lastError_ =
      RegSetValueExW(key_.Get(), AnsiToWide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  return lastError_ == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const AnsiString& name) {
  if (!key_.Valid()) return false;
  lastError_ = RegDeleteValueW(key_.Get(), AnsiToWide(name).c_str());
  return lastError_ == ERROR_SUCCESS;
}

std::vector<AnsiString> TRegistry::GetKeyNames() const {
  std::vector<AnsiString> names;
  if (!key_.Valid()) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // The length is reset each round because RegEnumKeyExW writes back the length of the name it
    // returned.
    DWORD len = 256;
    LONG r = RegEnumKeyExW(key_.Get(), i, name, &len, nullptr, nullptr, nullptr, nullptr);
    // The loop ends at the first failure, normally ERROR_NO_MORE_ITEMS past the last subkey;
    // LastError is left unchanged.
    if (r != ERROR_SUCCESS) break;
    names.push_back(WideToAnsi(std::wstring(name, len)));
  }
  return names;
}
