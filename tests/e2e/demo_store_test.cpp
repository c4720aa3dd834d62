// The demo store of scripts/run in this Wine prefix: the real tool, started by
// demo-store.exe among its doubles, answers every button as on a store.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include "app/control_ids.h"
#include "tests/common/store_seed.h"
#include "tests/common/test_support.h"
#include "tests/doubles/window_driver.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// The demo's folders and registry values on this machine, taken away before
// and after: the other tests expect no C:\php8.
struct DemoCleared {
  DemoCleared() { Clear(); }
  ~DemoCleared() { Clear(); }
  static void Clear() {
    for (const wchar_t* folder : {L"C:\\Corvanel", L"C:\\php8"}) RemoveTree(folder);
    UnseedStoreRegistry();
  }
};

DWORD ChildNamed(DWORD parent, const wchar_t* name) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W e = {};
  e.dwSize = sizeof e;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snap, &e); more && !found; more = Process32NextW(snap, &e))
    if (e.th32ParentProcessID == parent && _wcsicmp(e.szExeFile, name) == 0) found = e.th32ProcessID;
  CloseHandle(snap);
  return found;
}

}  // namespace

TEST(DemoStore, EveryButtonAnswersAsOnAStore) {
  DemoCleared cleared;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = AnsiToWide("\"" + ExeDir() + "\\demo-store.exe\"");
  ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  DWORD tool = 0;
  for (int i = 0; i < 300 && !tool; ++i) {
    if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
    tool = ChildNamed(pi.dwProcessId, L"rondex-install.exe");
  }
  ASSERT_NE(tool, 0u) << "demo-store started no tool";
  cWINDOWDRIVER w(tool);
  HWND main = w.WaitForMainWindow(60000);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(w.Text(IDC_EDITKAT), "0123");
  EXPECT_EQ(w.Text(IDC_EDITIP), "127.0.0.1");

  auto press = [&](int button, size_t expected) {
    w.Click(button);
    std::vector<AnsiString> texts;
    AnsiString text;
    while (texts.size() < expected && w.WaitForMessageBox(text, 30000)) {
      texts.push_back(text);
      w.Answer(IDOK);
    }
    return texts;
  };
  w.SetText(IDC_EDIT1, "C:\\Corvanel\\php8x64.zip");  // the second choice
  std::vector<AnsiString> setup = press(IDC_BUTTONFRESETUP, 6);
  ASSERT_EQ(setup.size(), 6u);
  EXPECT_EQ(setup[0], "PHP8 installation job finished!");
  EXPECT_EQ(setup[1].rfind("PHP seems to be ok:\r\n\r\nPHP 8.2.12 (cli)", 0), 0u) << setup[1];
  EXPECT_EQ(setup[2], "Nerivox OK:v.2.0.4.6");
  EXPECT_EQ(setup[3], "Dolvane version o.k.");
  EXPECT_EQ(setup[4], "Preparation finished!");
  EXPECT_EQ(setup[5], "Updates finished. Need restart Marvolen!");
  // Wine's ADO cannot be driven, so "MyF" stops there with its message.
  std::vector<AnsiString> myf = press(IDC_BUTTON1, 1);
  ASSERT_EQ(myf.size(), 1u);
  EXPECT_NE(myf[0], "Finished. Please reopen Nerivox!");
  AnsiString more;
  EXPECT_FALSE(w.WaitForMessageBox(more, 1500)) << more;

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}
