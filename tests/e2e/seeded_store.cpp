/*
 * Fixtures for the end-to-end tests: a seeded store whose registry seeding is undone on
 * destruction, a PHP folder copied from the build, and two ways to run the installer. Installer
 * starts the exe without redirection and drives its window through cWINDOWDRIVER, closing it at
 * the end. cEXERUN sends the child's stdout and stderr into one pipe, which a reader thread drains
 * into out. Finish waits for the child, counting its visible windows, then joins the thread and
 * returns exit code and output. RunExe is a start followed at once by Finish.
 */
#include "tests/e2e/seeded_store.h"

#include <gtest/gtest.h>

#include "tests/common/store_seed.h"
#include "text/text_convert.h"

namespace rxtest {

const std::string kParameterFile = StoreParameterFile("127.0.0.3");

SeededStore::SeededStore() {
  std::string error;
  // A failed seed is recorded as a test failure, but construction goes on, so logBefore is still
  // taken.
  if (!SeedStore({install, kParameterFile}, error)) ADD_FAILURE() << error;
  // Tests take only what a run appended by slicing later reads at this length.
  logBefore = Logbooks();
}

SeededStore::~SeededStore() { UnseedStoreRegistry(); }

std::string SeededStore::Logbooks() { return ReadDailyFiles(StoreDataDir(), "xlog"); }

InstalledPhp::InstalledPhp() {
  CreateDirectoryW(L"C:\\php8", nullptr);
  // FALSE lets the copy overwrite a php.exe already there; an existing folder makes
  // CreateDirectoryW fail, which is ignored.
  CopyFileW(AnsiToWide(ExeDir() + "\\php.exe").c_str(), L"C:\\php8\\php.exe", FALSE);
}

InstalledPhp::~InstalledPhp() { RemoveTree(L"C:\\php8"); }

std::string SeededStore::file() const { return ReadFileBytes(install + "\\marvolen.xml"); }

Installer::Installer(const AnsiString& exe, const AnsiString& currentFolder) {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  const std::wstring program = AnsiToWide(exe.empty() ? ExeDir() + "\\rondex-install.exe" : exe);
  // CreateProcessW may write into the command-line buffer, so it is a mutable string; the quotes
  // keep spaces in the path together.
  std::wstring cmd = L"\"" + program + L"\"";
  const std::wstring folder = AnsiToWide(currentFolder);
  // An empty folder passes nullptr, so the child starts in the test's current folder. driver is
  // made only when the start succeeded.
  if (CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                     folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    driver = std::make_unique<cWINDOWDRIVER>(pi.dwProcessId);
}

Installer::~Installer() {
  // A failed start leaves both pi and driver empty, so this return also keeps driver from being
  // dereferenced.
  if (!pi.hProcess) return;
  if (HWND main = driver->WaitForMainWindow(0)) PostMessageW(main, WM_CLOSE, 0, 0);
  // The window is asked to close first; after 30 s the process is ended with code 1.
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

std::vector<AnsiString> Installer::AnswerBoxes(size_t expected, DWORD waitMs) {
  std::vector<AnsiString> texts;
  AnsiString text;
  // Ends at the expected count or at the first waitMs with no box, so a shorter result means boxes
  // did not come.
  while (texts.size() < expected && driver->WaitForMessageBox(text, waitMs)) {
    texts.push_back(text);
    driver->Answer(IDOK);
  }
  return texts;
}

namespace {
BOOL CALLBACK CountVisible(HWND wnd, LPARAM lp) {
  // lp holds the process id to match and a count updated in place; returning TRUE goes on through
  // every top-level window.
  auto* seen = reinterpret_cast<std::pair<DWORD, int>*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == seen->first && IsWindowVisible(wnd)) ++seen->second;
  return TRUE;
}
}  // namespace

cEXERUN::cEXERUN(const std::string& arguments, const AnsiString& exe, const AnsiString& currentFolder) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &sa, 0)) return;
  // Only the write end may reach the child; the read end stays with the test.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write;
  si.hStdError = write;
  const std::wstring program = AnsiToWide(exe.empty() ? ExeDir() + "\\rondex-install.exe" : exe);
  std::wstring cmd = L"\"" + program + L"\" " + AnsiToWide(arguments);
  const std::wstring folder = AnsiToWide(currentFolder);
  if (!CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    pi = {};
  // Closing the test's write end lets ReadFile see the end of the pipe once the child is gone;
  // otherwise the reader thread would never stop.
  CloseHandle(write);
  reader = std::thread([this] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
  });
}

cEXERUN::~cEXERUN() {
  // A zero timeout skips the wait loop, so a process still running is ended with code 99.
  if (!finished) Finish(0);
}

sRUN cEXERUN::Finish(DWORD timeoutMs) {
  sRUN run;
  finished = true;
  if (pi.hProcess) {
    // Steps of 20 ms: a window visible for 100 ms adds about 5 to windowsSeen.
    for (DWORD waited = 0; waited < timeoutMs && WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT; waited += 20) {
      std::pair<DWORD, int> seen(pi.dwProcessId, 0);
      EnumWindows(CountVisible, reinterpret_cast<LPARAM>(&seen));
      run.windowsSeen += seen.second;
    }
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 5000);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    pi = {};
  }
  if (reader.joinable()) reader.join();
  if (read) CloseHandle(read);
  read = nullptr;
  run.out = out;
  return run;
}

bool CopyFromBuild(const char* built, const AnsiString& to) {
  return CopyFileW(AnsiToWide(ExeDir() + "\\" + built).c_str(), AnsiToWide(to).c_str(), FALSE);
}

sRUN RunExe(const std::string& arguments, const AnsiString& exe, const AnsiString& currentFolder) {
  // Finish runs on a temporary, so the destructor then finds finished set and does nothing.
  return cEXERUN(arguments, exe, currentFolder).Finish();
}

}  // namespace rxtest
