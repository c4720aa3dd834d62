/*
 * Helpers that tests on Windows under Wine share: reading and writing files, listing folders,
 * reading and setting DACLs, and running Unix commands through Wine, where the only sign a command
 * finished is a file it made or removed. It also holds RAII fixtures (TempDir, CurrentFolder,
 * PrivateRegistry) that undo their effect in their destructors, and recorders that place lambdas
 * in their override_ system-call table. A gtest listener resets that table after each test, so one
 * test's overrides never reach the next.
 */
#include "tests/common/test_support.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <shlwapi.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "support/security/admin_only_acl.h"
#include "support/files/file_ex.h"
#include "text/text_convert.h"

namespace rxtest {

namespace {
// Whatever a test left changed in the table of system calls, the next one
// starts from Windows' own.
class ResetSysCallsAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { ResetSysCalls(); }
};
// The comma expression appends the listener during static initialization; gtest takes ownership of
// the listener it is given.
const bool kResetInstalled =
    (::testing::UnitTest::GetInstance()->listeners().Append(new ResetSysCallsAfterEachTest), true);
}  // namespace

AnsiString ExeDir() {
  wchar_t path[MAX_PATH + 1] = {0};
  // The path is truncated at MAX_PATH characters; n is the number of characters copied.
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return ExtractFileDir(WideToAnsi(std::wstring(path, n)));
}

std::string ReadFileBytes(const AnsiString& path) {
  // Sharing read and write lets this read a file that another handle holds open for writing; a
  // missing file gives the same empty string as an empty file.
  HANDLE h = CreateFileW(AnsiToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  std::string out;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

void WriteFileBytes(const AnsiString& path, const std::string& bytes) {
  // Throws only when the file cannot be created or opened; a short write goes unnoticed.
  HANDLE h = CreateFileW(AnsiToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

bool PathExists(const AnsiString& path) {
  return GetFileAttributesW(AnsiToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Only files, not folders, in the order FindNextFileW returns them; a missing folder gives an
// empty list.
std::vector<AnsiString> ListFiles(const AnsiString& folder) {
  std::vector<AnsiString> names;
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW(AnsiToWide(folder + "\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(WideToAnsi(f.cFileName));
  } while (FindNextFileW(h, &f));
  FindClose(h);
  return names;
}

std::string ReadDailyFiles(const AnsiString& folder, const char* stem) {
  std::string all;
  for (const auto& f : ListFiles(folder))
    if (f.rfind(stem, 0) == 0) all += ReadFileBytes(folder + "\\" + f);
  return all;
}

bool LetEveryoneChange(const AnsiString& path) {
  // The DACL is taken from the SDDL text and set on the path, replacing its own DACL.
  cSDDLDESCRIPTOR everyone(L"D:(A;OICI;FA;;;WD)");
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!everyone.Get() || !GetSecurityDescriptorDacl(everyone.Get(), &present, &dacl, &defaulted)) return false;
  std::wstring wide = AnsiToWide(path);
  // SetNamedSecurityInfoW takes a non-const name, hence &wide[0].
  return SetNamedSecurityInfoW(&wide[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr) ==
         ERROR_SUCCESS;
}

std::string UnixPath(const AnsiString& path) {
  using ToUnix = char* (*)(const wchar_t*);
  // This export exists only under Wine; anywhere else the result is an empty string.
  const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return "";
  char* unix = toUnix(AnsiToWide(path).c_str());
  if (!unix) return "";
  std::string text = unix;
  // The returned buffer comes from the process heap and is freed there after being copied.
  HeapFree(GetProcessHeap(), 0, unix);
  return text;
}

namespace {

// Runs a program of the build machine through Wine, which starts it detached:
// its end shows only in what it did, which done() tells (polled for 5 s).
bool RunUnix(std::string command, const std::function<bool()>& done) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    Sleep(25);
  }
  return false;
}

// True when at least one directory entry matches path.
bool Listed(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

}  // namespace

bool MakeUnixLink(const AnsiString& target, const AnsiString& link) {
  const std::string from = UnixPath(target), to = UnixPath(link);
  if (from.empty() || to.empty()) return false;
  const std::wstring wide = AnsiToWide(link);
  // -f replaces an existing link, and -n keeps an existing link to a folder from being followed;
  // the link counts as made once it is listed.
  return RunUnix("Z:\\bin\\ln -sfn \"" + from + "\" \"" + to + "\"", [&] { return Listed(wide); });
}

// Little-endian bytes of each 16-bit wchar_t, with an optional FF FE byte order mark first, e.g.
// L"A" gives 41 00.
std::string Utf16LeBytes(const std::wstring& text, bool bom) {
  std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (const wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

std::string InCodePage(const AnsiString& text, UINT codePage) {
  const std::wstring wide = AnsiToWide(text);
  std::string out(wide.size() * 2 + 1, '\0');
  // n is 0 on failure, which leaves an empty string.
  const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &out[0],
                                    static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// The script runs in a subshell with stdout and stderr sent to out.txt, then its exit status is
// appended as "exit N", and last the done marker is touched, so the marker's presence means the
// output is complete. RunUnix's check returns at once, and the wait for the marker lasts up to
// 2400 times 25 ms, i.e. 60 s.
bool RunUnixShell(const std::string& script, std::string& output) {
  output.clear();
  TempDir dir;
  const AnsiString file = dir / "script.sh", out = dir / "out.txt", done = dir / "done";
  const std::string outPath = UnixPath(out), donePath = UnixPath(done);
  if (outPath.empty() || donePath.empty()) return false;
  WriteFileBytes(file, "(\n" + script + "\n) >'" + outPath + "' 2>&1\necho \"exit $?\" >>'" + outPath + "'\ntouch '" +
                           donePath + "'\n");
  const std::wstring marker = AnsiToWide(done);
  if (!RunUnix("Z:\\bin\\sh \"" + UnixPath(file) + "\"", [] { return true; })) return false;
  for (int i = 0; i < 2400 && !Listed(marker); ++i) Sleep(25);
  if (!Listed(marker)) return false;
  output = ReadFileBytes(out);
  return true;
}

bool RemoveUnixLink(const AnsiString& link) {
  const std::string path = UnixPath(link);
  if (path.empty()) return false;
  const std::wstring wide = AnsiToWide(link);
  // Done once the entry is no longer listed.
  return RunUnix("Z:\\bin\\rm -f \"" + path + "\"", [&] { return !Listed(wide); });
}

// True when an allow entry for the SID below, one that applies to the path itself rather than only
// to children, grants FILE_ADD_FILE once generic rights are mapped to file rights.
bool EveryoneMayWrite(const AnsiString& path) {
  struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
  };
  std::wstring wide = AnsiToWide(path);
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(&wide[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &sd) != ERROR_SUCCESS)
    return false;
  std::unique_ptr<void, LocalFreer> sdOwner(sd);
  // A null DACL grants everyone full access.
  if (!dacl) return true;
  // The owner SID parsed from this SDDL text serves as the SID that each entry is compared with.
  cSDDLDESCRIPTOR world(L"O:WD");
  PSID everyone = nullptr;
  BOOL defaulted = FALSE;
  if (!world.Get() || !GetSecurityDescriptorOwner(world.Get(), &everyone, &defaulted)) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    ACCESS_MASK mask = allowed->Mask;
    if (mask & GENERIC_ALL) mask |= FILE_ALL_ACCESS;
    if (mask & GENERIC_WRITE) mask |= FILE_GENERIC_WRITE;
    if (EqualSid(const_cast<DWORD*>(&allowed->SidStart), everyone) && (mask & FILE_ADD_FILE)) return true;
  }
  return false;
}

// The path's DACL alone as SDDL text, or "" if it cannot be read or converted.
std::string DaclText(const AnsiString& path) {
  struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
  };
  std::wstring wide = AnsiToWide(path);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(&wide[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                            &sd) != ERROR_SUCCESS)
    return "";
  // Both the descriptor and the text are allocated by Windows and released with LocalFree.
  std::unique_ptr<void, LocalFreer> sdOwner(sd);
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                            nullptr))
    return "";
  std::unique_ptr<void, LocalFreer> textOwner(text);
  return WideToAnsi(text);
}

// Removes depth first and ignores every failure: files lose their read-only attribute and are
// deleted, folders are emptied and then removed, and the folder itself goes last.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = f.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = path + L"\\" + name;
      if (f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link goes, never what it leads to.
        if (!RemoveDirectoryW(full.c_str()) && !DeleteFileW(full.c_str())) RemoveUnixLink(WideToAnsi(full));
      } else if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(h, &f));
    FindClose(h);
  }
  RemoveDirectoryW(path.c_str());
}

namespace {
std::atomic<int> g_counter{0};
}  // namespace

// The process id, a per-process counter and the tick count keep names apart across processes and
// within one, e.g. "rxtest-1234-1-5678".
std::wstring UniqueName(const wchar_t* stem) {
  return std::wstring(stem) + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++g_counter) + L"-" +
         std::to_wstring(GetTickCount());
}

TempDir::TempDir() {
  wchar_t tmp[MAX_PATH + 1] = {0};
  GetTempPathW(MAX_PATH, tmp);
  std::wstring dir = std::wstring(tmp) + UniqueName(L"rxtest-");
  // Throws rather than hand a test a folder that does not exist.
  if (!CreateDirectoryW(dir.c_str(), nullptr)) throw std::runtime_error("cannot create a temporary folder");
  path_ = WideToAnsi(dir);
}

TempDir::~TempDir() { RemoveTree(AnsiToWide(path_)); }

CurrentFolder::CurrentFolder(const AnsiString& folder) {
  // Called with 0, it returns the size including the terminator; the second call returns the
  // length without it, so the resize drops the null.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  previous_.resize(size);
  previous_.resize(GetCurrentDirectoryW(size, previous_.data()));
  // If this throws, no destructor runs, which is fine because the current folder has not changed.
  if (!SetCurrentDirectoryW(AnsiToWide(folder).c_str())) throw std::runtime_error("cannot enter " + folder);
}

CurrentFolder::~CurrentFolder() { SetCurrentDirectoryW(previous_.c_str()); }

// Two keys under HKEY_CURRENT_USER stand in for the local-machine and current-user roots; the name
// is unique per instance, so parallel tests do not share them.
PrivateRegistry::PrivateRegistry() {
  base_ = L"Software\\RondexTests\\" + UniqueName(L"r");
  RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\LM").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &lm_, nullptr);
  RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\CU").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &cu_, nullptr);
  if (!lm_ || !cu_) throw std::runtime_error("cannot create the test registry keys");
}

PrivateRegistry::~PrivateRegistry() {
  RegCloseKey(lm_);
  RegCloseKey(cu_);
  // SHDeleteKeyW removes the whole subtree, including anything a test wrote below LM or CU.
  SHDeleteKeyW(HKEY_CURRENT_USER, base_.c_str());
}

// root may be either handle of this registry or any other open key; failures are ignored.
void PrivateRegistry::SetString(HKEY root, const AnsiString& key, const AnsiString& name, const AnsiString& value) {
  HKEY h = nullptr;
  RegCreateKeyExW(root, AnsiToWide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  std::wstring v = AnsiToWide(value);
  RegSetValueExW(h, AnsiToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                 static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
}

void PrivateRegistry::SetDword(HKEY root, const AnsiString& key, const AnsiString& name, DWORD value) {
  HKEY h = nullptr;
  RegCreateKeyExW(root, AnsiToWide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  RegSetValueExW(h, AnsiToWide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(h);
}

MessageBoxRecorder::MessageBoxRecorder(std::deque<int> answers) : answers_(std::move(answers)) {
  // Each box is recorded; answers are given in queue order, and IDOK once the queue is empty.
  override_.calls.messageBox = [this](const AnsiString& text, const AnsiString& caption, unsigned flags) {
    shown.push_back({text, caption, flags});
    if (answers_.empty()) return IDOK;
    int a = answers_.front();
    answers_.pop_front();
    return a;
  };
}

MessageBoxRecorder::~MessageBoxRecorder() = default;

std::vector<AnsiString> MessageBoxRecorder::texts() const {
  std::vector<AnsiString> t;
  for (const auto& b : shown) t.push_back(b.text);
  return t;
}

EventLogRecorder::EventLogRecorder() {
  override_.calls.eventLog = [this](const AnsiString& text) { texts.push_back(text); };
}

EventLogRecorder::~EventLogRecorder() = default;

LogbookIn::LogbookIn(const AnsiString& folder, TSynchroObject* mailslotLock) : folder_(folder) {
  // The binding holds a pointer to folder_, so this object must not move; the previous binding
  // comes back on destruction, so nested instances unwind in reverse.
  previous_ = SetLogbookBinding({&folder_, mailslotLock});
}

LogbookIn::~LogbookIn() { SetLogbookBinding(previous_); }

FixedLogClock::FixedLogClock(SYSTEMTIME time) : time_(time) {
  // Every local-time read returns the fixed time until the object is destroyed.
  override_.calls.localTime = [this] { return time_; };
}

FixedLogClock::~FixedLogClock() = default;

CoarseLockTimer::CoarseLockTimer(DWORD periodMs) {
  override_.calls.tickCount = [this] { return now; };
  // Time stands still except at sleeps, and each sleep advances it by periodMs whatever it asked
  // for: with periodMs 16, three sleeps make pauses 3 and add 48 to now.
  override_.calls.sleep = [this, periodMs](DWORD) {
    ++pauses;
    now += periodMs;
  };
}

CoarseLockTimer::~CoarseLockTimer() = default;

// No range checks; wDayOfWeek stays 0.
SYSTEMTIME MakeTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  t.wMilliseconds = static_cast<WORD>(ms);
  return t;
}

bool TakeQuitMessage() {
  MSG msg;
  bool quit = false;
  // Drains the thread's whole queue, so other messages are discarded too; true if any of them was
  // WM_QUIT.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT) quit = true;
  return quit;
}

int RunProgram(const AnsiString& commandLine, DWORD timeoutMs) {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring line = AnsiToWide(commandLine);
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  DWORD code = static_cast<DWORD>(-1);
  // On timeout the process is terminated and code keeps its start value, so the result is -1, the
  // same as a failed start.
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  else TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// Splits on CRLF only, and a trailing CRLF makes no empty last line: "a\r\nb\r\n" gives {"a","b"},
// and "a\r\n\r\nb" gives {"a","","b"}; a lone LF stays inside its line.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace rxtest
