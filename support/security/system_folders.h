#pragma once
// The folders that belong to Windows and to the programs installed for all
// users. The folders the tool makes come from the parameter file, which
// ordinary users can edit: a folder there must never make the tool widen who
// may change something inside Windows or Program Files.
#include <windows.h>

#include <string>
#include <vector>

// A folder's path as Windows finally opens it: full, with links and junctions
// followed (where Windows can say so: Vista on), long names for short ones,
// without the "\\?\" prefix and without a trailing backslash except at a
// drive's root. "" when the folder cannot be opened.
std::wstring ResolvedFolderPath(const std::wstring& folder);
// The same for a folder already open (any access), named full as it was opened.
std::wstring ResolvedFolderPath(HANDLE folder, const std::wstring& full);
// The full form of a path, relative parts and ".." taken away; "" when it has none.
std::wstring FullPathOf(const std::wstring& path);

class cSYSTEMFOLDERS {
 public:
  // This Windows' own folders; commonAppData is the common application data
  // folder the environment uses.
  explicit cSYSTEMFOLDERS(const std::wstring& commonAppData);

  // True for the Windows folder and either Program Files folder and all below
  // them, for the common application data folder itself (its subfolders are
  // the suite's data) and for a drive's or a share's root. resolved is a path
  // as ResolvedFolderPath gives it.
  bool Holds(const std::wstring& resolved) const;

 private:
  std::vector<std::wstring> trees;
  std::vector<std::wstring> exact;
};
