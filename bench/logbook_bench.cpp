// Logbook throughput: lines per second through WriteLog against a bare loop
// doing the suite's per-line protocol by hand (time stamp, open, lock the
// first bytes, seek to the end, write, unlock, close, then the mailslot
// copy), for one writer and for two writer processes at once.
//   logbook_bench [lines]              the whole benchmark
//   logbook_bench child <mode> <dir> <lines>   one writer process
#include <windows.h>

#include "bench/bench_clock.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/critical_section.h"
#include "support/diagnostics/logbook.h"
#include "text/text_convert.h"

namespace {

// Each line is the index followed by 60 'x' characters, so both paths write the same text for the
// same index.
std::string Line(long i) { return "bench line " + std::to_string(i) + " " + std::string(60, 'x'); }

// Binds the logbook to the given folder and a lock of its own, writes every line through WriteLog,
// then clears the binding with an empty one.
void ThroughLogbook(const AnsiString& dir, long lines) {
  AnsiString folder = dir;
  TCriticalSection mailslotLock;
  SetLogbookBinding({&folder, &mailslotLock});
  for (long i = 0; i < lines; ++i) WriteLog(Line(i));
  SetLogbookBinding({});
}

// Reopens the file for every line, so it pays the same open and close per line as the protocol it
// copies.
void BareProtocol(const AnsiString& dir, long lines) {
  const std::wstring file = AnsiToWide(dir + "\\bare.txt");
  for (long i = 0; i < lines; ++i) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "0 %04u-%02u-%02u %02u:%02u:%02u.%03u ? ", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    const std::string text = prefix + Line(i) + "\r\n";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    OVERLAPPED ov = {};
    // The lock covers the first 8 bytes as a mutex between writers, not the range written; it is
    // retried every millisecond up to 3000 times, about three seconds, and the write follows after
    // the last try either way.
    for (int tries = 0; tries < 3000; ++tries) {
      if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 8, 0, &ov)) break;
      Sleep(1);
      // Zeroed before each retry so the lock's offset stays at 0.
      ov = OVERLAPPED{};
    }
    // The seek to the end happens while the lock is held, so two processes append instead of
    // writing over each other.
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    UnlockFile(h, 0, 0, 8, 0);
    CloseHandle(h);
    // The copy goes out only when some process has created the mailslot; otherwise the open fails
    // and the line is in the file alone.
    HANDLE slot = CreateFileW(L"\\\\.\\mailslot\\Marvolen", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (slot != INVALID_HANDLE_VALUE) {
      WriteFile(slot, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      CloseHandle(slot);
    }
  }
}

void Run(const char* mode, const AnsiString& dir, long lines) {
  if (std::string(mode) == "logbook") ThroughLogbook(dir, lines);
  else BareProtocol(dir, lines);
}

// The process ID and a label in the name give each of the four measurements its own folder.
AnsiString NewFolder(const char* name) {
  char tmp[MAX_PATH + 1];
  GetTempPathA(MAX_PATH, tmp);
  AnsiString dir = StrFormat("%srxbench-%lu-%s", tmp, GetCurrentProcessId(), name);
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

void RemoveFolder(const AnsiString& dir) {
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((dir + "\\" + f.cFileName).c_str());
    } while (FindNextFileA(h, &f));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

// Two child processes of this program writing at the same time.
double TwoWriters(const char* mode, const AnsiString& dir, long lines) {
  char self[MAX_PATH + 1] = {0};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  PROCESS_INFORMATION pi[2] = {};
  // The clock starts before the first child is created, so process start-up is part of the time.
  double start = Seconds();
  for (auto& p : pi) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    AnsiString cmd = StrFormat("\"%s\" child %s \"%s\" %ld", self, mode, dir.c_str(), lines);
    // Both children get the same mode, folder and line count; if either cannot be started the
    // function returns 0 at once.
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &p)) return 0;
  }
  HANDLE both[2] = {pi[0].hProcess, pi[1].hProcess};
  // Waits until both children have exited, for at most 600000 ms, ten minutes.
  WaitForMultipleObjects(2, both, TRUE, 600000);
  double elapsed = Seconds() - start;
  for (auto& p : pi) {
    CloseHandle(p.hThread);
    CloseHandle(p.hProcess);
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly these arguments make this process one writer of TwoWriters; it writes its lines and
  // does nothing else.
  if (argc == 5 && std::string(argv[1]) == "child") {
    Run(argv[2], argv[3], std::atol(argv[4]));
    return 0;
  }
  long lines = argc > 1 ? std::atol(argv[1]) : 20000;

  AnsiString a = NewFolder("one-logbook"), b = NewFolder("one-bare");
  double t0 = Seconds();
  ThroughLogbook(a, lines);
  double logbook = Seconds() - t0;
  t0 = Seconds();
  BareProtocol(b, lines);
  double bare = Seconds() - t0;
  std::printf("one writer, logbook:             %10.0f lines/s (%ld lines)\n", lines / logbook, lines);
  std::printf("one writer, bare same protocol:  %10.0f lines/s\n", lines / bare);
  // Below 1 the logbook is faster than the bare loop; e.g. 2 s against 2.5 s prints 0.80.
  std::printf("one writer, ratio logbook/bare: %.2f\n", bare > 0 ? logbook / bare : 0.0);

  AnsiString c = NewFolder("two-logbook"), d = NewFolder("two-bare");
  double twoLogbook = TwoWriters("logbook", c, lines);
  double twoBare = TwoWriters("bare", d, lines);
  // Throughput counts both writers' lines, 2 x lines, over the wall time of the pair.
  std::printf("two writers, logbook:            %10.0f lines/s (2 x %ld lines)\n", 2 * lines / twoLogbook, lines);
  std::printf("two writers, bare same protocol: %10.0f lines/s\n", 2 * lines / twoBare);
  std::printf("two writers, ratio logbook/bare: %.2f\n", twoBare > 0 ? twoLogbook / twoBare : 0.0);

  for (const auto& dir : {a, b, c, d}) RemoveFolder(dir);
  return 0;
}
