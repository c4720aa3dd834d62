#pragma once
// Registry accessor of the form library: one root, at most one open key.
// Names and data are code page 1253 text, passed to the wide functions.
// Reads report failure (missing value, wrong type) instead of throwing.
#include <windows.h>

#include <vector>

#include "platform/scoped_win.h"

#include "text/ansi_string.h"

// The suite's programs are 32-bit, so on 64-bit Windows their keys under
// HKEY_LOCAL_MACHINE\SOFTWARE live in the 32-bit view (WOW6432Node). Both of
// our builds open those keys in that view, so the 64-bit exe reads and writes
// what the suite's programs do; 32-bit Windows, XP included, ignores the flag.
// Keys outside SOFTWARE (SYSTEM\CurrentControlSet) and HKEY_CURRENT_USER keys
// are shared by both views and are opened without it.
constexpr REGSAM kSuiteRegistryView = KEY_WOW64_32KEY;

class TRegistry {
 public:
  // view: 0 for the process's own view, or kSuiteRegistryView.
  explicit TRegistry(HKEY root = HKEY_CURRENT_USER, REGSAM view = 0) : root_(root), view_(view) {}
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY root) {
    CloseKey();
    root_ = root;
  }

  // A leading '\' in the key path is accepted and ignored.
  bool OpenKeyReadOnly(const AnsiString& key);
  // Opens for reading and writing; creates the key (and its parents) when asked.
  bool OpenKey(const AnsiString& key, bool canCreate);
  void CloseKey();
  bool IsOpen() const { return key_.Valid(); }
  HKEY CurrentKey() const { return key_.Get(); }
  DWORD LastError() const { return lastError_; }

  bool ValueExists(const AnsiString& name) const;
  // REG_SZ or REG_EXPAND_SZ only; anything else fails.
  bool ReadString(const AnsiString& name, AnsiString& out) const;
  // REG_DWORD only.
  bool ReadInteger(const AnsiString& name, int& out) const;
  bool WriteString(const AnsiString& name, const AnsiString& value);
  bool WriteInteger(const AnsiString& name, int value);
  bool DeleteValue(const AnsiString& name);
  // Names of the open key's subkeys, in the order Windows lists them.
  std::vector<AnsiString> GetKeyNames() const;

 private:
  HKEY root_;
  REGSAM view_;
  cREGKEY key_;
  mutable DWORD lastError_ = 0;
};
