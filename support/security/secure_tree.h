#pragma once
// Taking a folder that others could change for the administrators: what the
// tool found in place (a runtime an earlier program unpacked under C:\, which
// inherited C:\'s "Authenticated Users: Modify") is made theirs before it is
// compared with what it should be, so that nobody can change it between the
// comparison and its use.
#include <windows.h>

#include <string>

#include "text/ansi_string.h"

// Makes the folder and everything in it the administrators': the
// Administrators group its owner and the admin-only list its own, protected
// (nothing of the parent's list inherited). Entries are opened without
// following a link; a link among them stops it before anything below the
// link is touched. False with problem in one line:
//   "<path> is a link (junction, symbolic link or mount point)"
//   "<path> cannot be made changeable by administrators only: <why>"
bool MakeAdminOnlyTree(const std::wstring& folder, AnsiString& problem);

// A folder's own list as it was before MakeAdminOnlyTree, to be put back
// when what was taken over turns out not to be what it should be: a folder
// the tool made the administrators' would otherwise pass, on the next run,
// for one they had made themselves.
class cFOLDERLIST {
 public:
  explicit cFOLDERLIST(const std::wstring& folder);
  ~cFOLDERLIST();
  cFOLDERLIST(const cFOLDERLIST&) = delete;
  cFOLDERLIST& operator=(const cFOLDERLIST&) = delete;

  // The list was read.
  bool Read() const { return descriptor != nullptr; }
  // Puts the list back on the folder, through the handle opened when the
  // list was read (so on the same folder, whatever its list allows by then),
  // inheriting from its parent again when it did before. False with problem.
  bool Restore(AnsiString& problem) const;

 private:
  std::wstring folder;
  HANDLE handle = INVALID_HANDLE_VALUE;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  bool wasProtected = false;
};
