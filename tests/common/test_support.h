#pragma once
// Helpers shared by the test suites: private folders and registry keys,
// recorded message boxes and event-log texts, a fixed clock, files as bytes.
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/application.h"
#include "platform/system_calls.h"
#include "support/diagnostics/event_log.h"
#include "support/diagnostics/logbook.h"
#include "text/ansi_string.h"

namespace rxtest {

// Folder of the running test executable; the doubles are built beside it.
AnsiString ExeDir();

std::string ReadFileBytes(const AnsiString& path);
void WriteFileBytes(const AnsiString& path, const std::string& bytes);
bool PathExists(const AnsiString& path);
std::vector<AnsiString> ListFiles(const AnsiString& folder);
// The daily files of a folder whose names begin with stem ("xlog" for the
// logbook, "sql3log" for the SQL log), one after the other.
std::string ReadDailyFiles(const AnsiString& folder, const char* stem);
// Deletes a folder with everything in it, read-only files included.
void RemoveTree(const std::wstring& path);
// Gives the file or folder an access list on which Everyone may do anything,
// as a folder a user made in C:\ inherits (there: Authenticated Users may
// modify). Under Wine this is what survives of an access list: the Unix mode
// becomes 777.
bool LetEveryoneChange(const AnsiString& path);
// The folder's access list lets Everyone (S-1-1-0) add files to it. Under
// Wine, which keeps no access lists for files, that is what a list granting
// Everyone more than reading leaves behind (the folder's mode turns 777).
bool EveryoneMayWrite(const AnsiString& path);
// Makes link a Unix symbolic link to target (both Windows paths of this
// prefix), as a user's junction or symbolic link stands under Wine: Wine
// follows it, and lists a link to a folder with FILE_ATTRIBUTE_REPARSE_POINT.
// Runs the build machine's ln through Wine; false when the link did not appear.
bool MakeUnixLink(const AnsiString& target, const AnsiString& link);
// Removes such a link (Wine itself cannot remove a link to a folder), never
// what it leads to; false when it is still there.
bool RemoveUnixLink(const AnsiString& link);
// Text as UTF-16 little-endian bytes, after a byte-order mark when asked
// (how Notepad and CertUtil write "Unicode" files).
std::string Utf16LeBytes(const std::wstring& text, bool bom = true);
// Code page 1253 text as the bytes of another code page (1253 itself, 28597).
std::string InCodePage(const AnsiString& text, UINT codePage);

// Runs a shell script on the build machine (python3, patch) and gives what it
// wrote to standard output and error; false when it did not end within
// 60 s. Its exit code is the output's last line ("exit N").
bool RunUnixShell(const std::string& script, std::string& output);
// The Unix path of a Windows path of this prefix; "" outside Wine.
std::string UnixPath(const AnsiString& path);
// The access list of a file or folder as SDDL text ("D:..."), or "" when it cannot be read.
std::string DaclText(const AnsiString& path);

// stem followed by what makes the name unique to this process and moment.
std::wstring UniqueName(const wchar_t* stem);

// A new empty folder under %TEMP%, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const AnsiString& path() const { return path_; }
  AnsiString operator/(const AnsiString& name) const { return path_ + "\\" + name; }

 private:
  AnsiString path_;
};

// The process's current folder is folder for one scope, then what it was.
class CurrentFolder {
 public:
  explicit CurrentFolder(const AnsiString& folder);
  ~CurrentFolder();
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::wstring previous_;
};

// Sets (or, with null, removes) an environment variable of this process, and
// so of the programs it starts, for one scope.
struct EnvVar {
  std::string name;
  EnvVar(const char* n, const char* value) : name(n) { SetEnvironmentVariableA(n, value); }
  ~EnvVar() { SetEnvironmentVariableA(name.c_str(), nullptr); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;
};

// Two fresh registry roots standing in for HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, below a key of this test run; removed at the end.
class PrivateRegistry {
 public:
  PrivateRegistry();
  ~PrivateRegistry();
  PrivateRegistry(const PrivateRegistry&) = delete;
  PrivateRegistry& operator=(const PrivateRegistry&) = delete;
  HKEY localMachine() const { return lm_; }
  HKEY currentUser() const { return cu_; }
  void SetString(HKEY root, const AnsiString& key, const AnsiString& name, const AnsiString& value);
  void SetDword(HKEY root, const AnsiString& key, const AnsiString& name, DWORD value);

 private:
  std::wstring base_;
  HKEY lm_ = nullptr;
  HKEY cu_ = nullptr;
};

struct sSHOWNBOX {
  AnsiString text;
  AnsiString caption;
  unsigned flags;
};

// Answers message boxes in place of a person and remembers each one.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(std::deque<int> answers = {});
  ~MessageBoxRecorder();
  std::vector<sSHOWNBOX> shown;
  // The texts shown, in order.
  std::vector<AnsiString> texts() const;

 private:
  std::deque<int> answers_;
  cSYSCALLSOVERRIDE override_;
};

// Keeps what the logbook would have sent to the Windows event log.
class EventLogRecorder {
 public:
  EventLogRecorder();
  ~EventLogRecorder();
  std::vector<AnsiString> texts;

 private:
  cSYSCALLSOVERRIDE override_;
};

// Points the logbook at a folder (and an optional mailslot lock) for a test.
class LogbookIn {
 public:
  explicit LogbookIn(const AnsiString& folder, TSynchroObject* mailslotLock = nullptr);
  ~LogbookIn();

 private:
  AnsiString folder_;
  sLOGBOOKBINDING previous_;
};

// Makes the logbook read the given local time.
class FixedLogClock {
 public:
  explicit FixedLogClock(SYSTEMTIME time);
  ~FixedLogClock();
  void set(SYSTEMTIME time) { time_ = time; }

 private:
  SYSTEMTIME time_;
  cSYSCALLSOVERRIDE override_;
};

// Stands in for Windows' timer in the lock retries of the shared logs: every
// pause of 1 ms lasts a whole timer period, and nothing really waits.
class CoarseLockTimer {
 public:
  explicit CoarseLockTimer(DWORD periodMs = 16);
  ~CoarseLockTimer();
  CoarseLockTimer(const CoarseLockTimer&) = delete;
  CoarseLockTimer& operator=(const CoarseLockTimer&) = delete;
  DWORD now = 0xFFFFF000u;  // near the wrap, which the bound must survive
  unsigned pauses = 0;

 private:
  cSYSCALLSOVERRIDE override_;
};

SYSTEMTIME MakeTime(int y, int mo, int d, int h, int mi, int s, int ms);

// Takes a pending quit message from this thread's queue; true when there was one.
bool TakeQuitMessage();

// Runs a program and waits (bounded) for it; returns its exit code, or -1.
int RunProgram(const AnsiString& commandLine, DWORD timeoutMs = 60000);

// Lines of a text file, without their "\r\n".
std::vector<std::string> SplitLines(const std::string& bytes);

}  // namespace rxtest
