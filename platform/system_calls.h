#pragma once
// The system facts and calls a test may need to replace, gathered in one
// table in the manner of SQLite's aSyscall: the program reads them through
// SysCalls(), a test changes them through one scoped cSYSCALLSOVERRIDE, and
// ResetSysCalls() gives every entry back to Windows at once.
//
// The table is changed only before the code that reads it runs: by a test
// before the code under test, and by the unattended run (its message boxes
// go to standard output) before the environment is built. So any thread may
// read it without a lock.
//
// Programs are started for real (see run_exe.h): tests start doubles of
// their own by full path, which proves the command line and the refusal of a
// program not named by its full path where a replaced call would not.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ado/ado.h"
#include "text/ansi_string.h"

// The spooler's calls of a print job.
struct sPRINTJOBCALLS {
  HDC (*open)(const wchar_t* printerName) = nullptr;
  int (*startDoc)(HDC dc, const DOCINFOW* info) = nullptr;
  int (*startPage)(HDC dc) = nullptr;
  int (*endPage)(HDC dc) = nullptr;
  int (*endDoc)(HDC dc) = nullptr;
  int (*abortDoc)(HDC dc) = nullptr;
};

// The Windows calls of the alarm's serial signal.
struct sSERIALCALLS {
  HANDLE (*open)(const char* path) = nullptr;
  BOOL (*setState)(HANDLE port, DCB* settings) = nullptr;
  BOOL (*write)(HANDLE port, const void* bytes, DWORD count, DWORD* written) = nullptr;
};

// The file calls of a save that a test makes fail where a disk or another
// program would: the numbered backup's copy, the flush of the written bytes,
// the swap of the new file for the old one and the renames.
struct sSAVEFILECALLS {
  std::function<BOOL(const wchar_t* from, const wchar_t* to, BOOL failIfExists)> copy;  // CopyFileW
  std::function<BOOL(HANDLE file)> flush;                                               // FlushFileBuffers
  // ReplaceFileW, without its two reserved arguments.
  std::function<BOOL(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup, DWORD flags)> replace;
  std::function<BOOL(const wchar_t* from, const wchar_t* to, DWORD flags)> move;  // MoveFileExW
};

// The run guard's kernel objects, so that a test can play a Windows with
// private namespaces (Wine 8 has none) or an ordinary user's process (Wine
// enforces no object's list).
struct sGUARDCALLS {
  // OpenAdministratorsNamespace and CloseAdministratorsNamespace.
  std::function<HANDLE(const wchar_t* alias, SECURITY_ATTRIBUTES* sa, DWORD& error)> openNamespace;
  std::function<void(HANDLE ns)> closeNamespace;
  std::function<HANDLE(SECURITY_ATTRIBUTES* sa, const wchar_t* name)> createMutex;  // CreateMutexW, not owned
};

struct sSYSCALLS {
  // Clocks: the local time of logbook lines and alarms, and the millisecond
  // ticks of every measured duration (profiler, lock holds, statements, lock retries).
  std::function<SYSTEMTIME()> localTime;
  std::function<DWORD()> tickCount;
  // The pause between retries (file locks, database opening), and before a
  // program that restarted itself elevated ends.
  std::function<void(DWORD ms)> sleep;
  // Whether this process runs as an administrator: it can open the service
  // control manager with full access.
  std::function<bool()> isAdmin;
  // GetVersionEx with the extended structure; false when the query fails.
  std::function<bool(OSVERSIONINFOEXA& info)> queryVersion;
  // The root type of a drive ("c:\"; null for the current drive).
  std::function<UINT(const char* root)> driveType;
  // The bytes this user may still write on the volume of a folder; false when unknown.
  std::function<bool(const std::wstring& folder, unsigned long long& freeBytes)> diskFreeSpace;
  // Who owns an open file or folder and its access list, as GetSecurityInfo
  // gives them: owner and dacl point into *descriptor, which the caller
  // frees with LocalFree. Windows' error code. Wine makes the answer up from
  // the Unix mode, so a test feeds Windows' real descriptors here as SDDL.
  std::function<DWORD(HANDLE h, PSID* owner, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor)> fileSecurity;
  // The flags (FILE_PERSISTENT_ACLS, ...) and the file system's name ("NTFS",
  // "FAT32") of the volume whose root is given ("C:\\"); false when unknown.
  std::function<bool(const std::wstring& root, DWORD& flags, std::wstring& fileSystem)> volumeInformation;
  // Whether an account is a member of this computer's Administrators group
  // (an administrator's own account, not only the group itself).
  std::function<bool(PSID account)> isAdministratorAccount;
  sSAVEFILECALLS saveFiles;
  sGUARDCALLS guard;
  sSERIALCALLS serial;
  sPRINTJOBCALLS printJob;
  // A new ADO connection; the default is ADODB's, over COM.
  std::function<std::unique_ptr<iADOCONNECTION>()> adoConnection;

  // Sinks: while empty, the real thing happens (an event-log entry, a
  // message box a person answers, no report of a slow lock).
  std::function<void(const AnsiString& text)> eventLog;
  std::function<int(const AnsiString& text, const AnsiString& caption, unsigned flags)> messageBox;
  std::function<void(const AnsiString& text)> lockReport;

  // The name of the one-workflow-at-a-time guard, without its namespace;
  // empty: the product's own. Tests in one process take a name of their own, so that
  // they never meet the real tool that other tests run at the same time.
  std::wstring workflowGuardName;
};

const sSYSCALLS& SysCalls();
// Every entry back to its Windows default.
void ResetSysCalls();

// Changes to the table that last as long as this object: what it held before
// comes back when the override goes (overrides nest).
class cSYSCALLSOVERRIDE {
 public:
  cSYSCALLSOVERRIDE();
  ~cSYSCALLSOVERRIDE();
  cSYSCALLSOVERRIDE(const cSYSCALLSOVERRIDE&) = delete;
  cSYSCALLSOVERRIDE& operator=(const cSYSCALLSOVERRIDE&) = delete;

  sSYSCALLS& calls;

 private:
  sSYSCALLS saved;
};
