// The real rondex-install.exe under Wine: it starts, writes its first
// logbook line in the data folder and ends when its window is closed.
#include <gtest/gtest.h>

#include "tests/common/store_seed.h"
#include "tests/common/test_support.h"
#include "tests/doubles/window_driver.h"
#include "tests/e2e/seeded_store.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// The process to match and the window found, null until one is.
struct Found {
  DWORD pid;
  HWND wnd;
};

// Stops at the first visible top-level window of the process whose class is not #32770, the system
// dialog class, so a message box is not taken for the main window.
BOOL CALLBACK FindMainWindow(HWND wnd, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  wchar_t cls[64] = {0};
  // At most 63 characters are read, so the last of the 64 stays zero.
  GetClassNameW(wnd, cls, 63);
  if (pid == f->pid && IsWindowVisible(wnd) && std::wstring(cls) != L"#32770") {
    f->wnd = wnd;
    return FALSE;
  }
  return TRUE;
}

std::string AllLogbooks() { return ReadDailyFiles(StoreDataDir(), "xlog"); }

}  // namespace

TEST(Startup, TheToolStartsLogsInTheDataFolderAndEndsWhenClosed) {
  const std::string before = AllLogbooks();
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = AnsiToWide("\"" + ExeDir() + "\\rondex-install.exe\"");
  ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));

  Found found = {pi.dwProcessId, nullptr};
  // Up to 300 tries 100 ms apart: the 30 s named in the failure message.
  for (int i = 0; i < 300 && !found.wnd; ++i) {
    Sleep(100);
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&found));
  }
  ASSERT_NE(found.wnd, nullptr) << "no window within 30 s";
  wchar_t caption[64] = {0};
  SendMessageW(found.wnd, WM_GETTEXT, 63, reinterpret_cast<LPARAM>(caption));
  EXPECT_EQ(std::wstring(caption), L"Rondex install");

  // The logbooks are expected only to grow, so the text past the earlier length is what this run
  // wrote.
  std::string added = AllLogbooks().substr(before.size());
  EXPECT_NE(added.find(" ? Rondex install 1.0.0.1 started by "), std::string::npos) << added;

  PostMessageW(found.wnd, WM_CLOSE, 0, 0);
  // Posted rather than sent, so the test does not block inside the tool's window procedure; the
  // tool must end by itself within 30 s.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  // Every orderly exit leaves the profiler's statistics in the data folder.
  const std::string timers = ReadFileBytes(StoreDataDir() + "\\timerrondex-install.txt");
  EXPECT_NE(timers.find("Total count\t\t0\r\nTotal elapsed\t\t"), std::string::npos) << timers;
  // Ends the tool only if the wait above timed out; the handles are closed either way.
  TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST(Startup, ABoxOfTheEnvironmentsConstructionCarriesTheTitle) {
  // Windows NT 4 stands for a system the suite does not run on: Wine reports
  // it to this one program name only, so the tool runs under a name of its own.
  TempDir dir;
  // A copy under its own name, so the Wine setting below reaches this copy and not the build's
  // exe.
  const AnsiString exe = dir / "rondex-nt4.exe";
  ASSERT_TRUE(CopyFromBuild("rondex-install.exe", exe));
  const wchar_t* const key = L"Software\\Wine\\AppDefaults\\rondex-nt4.exe";
  HKEY app = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &app, nullptr), ERROR_SUCCESS);
  const wchar_t version[] = L"nt40";
  // sizeof version counts the terminating null, which REG_SZ data includes.
  RegSetValueExW(app, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
  RegCloseKey(app);

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = AnsiToWide("\"" + exe + "\"");
  const bool started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  // A failed start still reaches the key's removal below; the failure is reported last through
  // started.
  if (started) {
    cWINDOWDRIVER driver(pi.dwProcessId);
    AnsiString text;
    EXPECT_TRUE(driver.WaitForMessageBox(text, 30000));
    EXPECT_EQ(text, "Operating System not supported!");
    EXPECT_EQ(driver.BoxCaption(), "Rondex install");
    driver.Answer(IDOK);
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the tool did not end after the box";
      TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // Removed so that later runs of this name get no older system version.
  RegDeleteKeyW(HKEY_CURRENT_USER, key);
  EXPECT_TRUE(started);
}
