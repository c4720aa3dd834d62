#pragma once
// What the tool makes where any user may create folders (a drive's root) is
// given an access list of its own, and what it finds there is trusted only
// when no ordinary user can change it. A folder made under C:\ otherwise
// inherits C:\'s list, which lets every signed-in user change whatever is
// below it: a program the administrator's process or the spooler then runs.
#include <windows.h>

#include <string>

#include "text/ansi_string.h"
#include "platform/scoped_win.h"

// SYSTEM and the administrators may do anything, the users may read and run;
// everything made below inherits it (folders and files), and nothing of the
// parent's list is inherited.
inline constexpr wchar_t kAdminOnlyFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// Owns the security descriptor made from SDDL text; null when the text is no
// valid descriptor.
class cSDDLDESCRIPTOR {
 public:
  explicit cSDDLDESCRIPTOR(const wchar_t* sddl);
  ~cSDDLDESCRIPTOR();
  cSDDLDESCRIPTOR(const cSDDLDESCRIPTOR&) = delete;
  cSDDLDESCRIPTOR& operator=(const cSDDLDESCRIPTOR&) = delete;

  PSECURITY_DESCRIPTOR Get() const { return descriptor; }
  // Security attributes that carry the descriptor, for CreateDirectoryW,
  // CreateMutexW and the like; null when there is none.
  SECURITY_ATTRIBUTES* Attributes() { return descriptor ? &attributes : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{};
};

// SYSTEM and the administrators alone may open it, and what is made below it
// (a folder of crash dumps and reports: they hold the process's memory and
// what the fleet reads).
inline constexpr wchar_t kAdministratorsOnlySddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// The same for one file.
inline constexpr wchar_t kAdministratorsOnlyFileSddl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

// What counts against a file or folder: another's right to change it, or
// any right of another's at all (to read it, say); any right on a mutex.
enum class eREACH { kChange, kOpen, kMutex };

// What a file or folder is to an administrator's process that would run
// what is in it.
enum class eADMINONLY {
  kYes,            // only the trusted can change it
  kChangeable,     // someone else can: its owner is not trusted, or an entry lets another change it
  kNoPermissions,  // its volume keeps no access lists (FAT32): nothing can protect it
  kLink,           // it is a link (junction, symbolic link, mount point): what it leads to can change
  kUnreadable,     // it cannot be opened, or its security cannot be read
};

// Whether only SYSTEM, the administrators (the group, or an account that is
// a member of it), TrustedInstaller and (when it is an administrator) the
// current user can change the file or folder: its owner is one of them and
// no entry allows anyone else to write, append, change attributes, delete,
// delete children, change the access list or take it over. The entry itself
// is checked, never what a link leads to. problem says why when not kYes:
//   kChangeable:    "<path> can be changed by users who are not administrators (<who>: <rights>; ...)"
//                   (with kOpen: "<path> can be opened by ...", any right named)
//   kNoPermissions: "<drive root> keeps no permissions (<file system>)"
//   kLink:          "<path> is a link (junction, symbolic link or mount point)"
//   kUnreadable:    "<path> cannot be checked: <why>"
eADMINONLY AdminOnlyState(const std::wstring& path, AnsiString& problem, eREACH reach = eREACH::kChange);
// The same for a folder and everything in it, no link followed: the first
// entry that is not kYes gives the state and the problem.
eADMINONLY AdminOnlyTreeState(const std::wstring& folder, AnsiString& problem);
// AdminOnlyState(...) == kYes.
bool OnlyAdministratorsCanChange(const std::wstring& path, AnsiString& problem);

// Whether a kernel object (the run guard's mutex) is the trusted's alone:
// its owner is one of them and no entry gives anyone else any right, for
// whoever may wait on a mutex can hold it. False with problem:
//   "<name> can be held by users who are not administrators (<who>: owner; <who>: <rights>)"
//   "<name> cannot be checked: <why>"
bool OnlyAdministratorsCanOpenObject(HANDLE object, const AnsiString& name, AnsiString& problem);
