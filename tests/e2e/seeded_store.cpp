#include "tests/e2e/seeded_store.h"

#include <gtest/gtest.h>

#include "support/text_convert.h"
#include "tests/common/store_seed.h"

namespace rxtest {

const std::string kParameterFile = StoreParameterFile("127.0.0.3");

SeededStore::SeededStore() {
  std::string error;
  if (!SeedStore({install, kParameterFile}, error)) ADD_FAILURE() << error;
  logBefore = Logbooks();
}

SeededStore::~SeededStore() { UnseedStoreRegistry(); }

std::string SeededStore::Logbooks() { return ReadDailyFiles(StoreDataDir(), "xlog"); }

std::string SeededStore::file() const { return ReadFileBytes(install + "\\marvolen.xml"); }

Installer::Installer() {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  std::wstring cmd = AnsiToWide("\"" + ExeDir() + "\\rondex-install.exe\"");
  if (CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    driver = std::make_unique<cWINDOWDRIVER>(pi.dwProcessId);
}

Installer::~Installer() {
  if (!pi.hProcess) return;
  if (HWND main = driver->WaitForMainWindow(0)) PostMessageW(main, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

std::vector<AnsiString> Installer::AnswerBoxes(size_t expected, DWORD waitMs) {
  std::vector<AnsiString> texts;
  AnsiString text;
  while (texts.size() < expected && driver->WaitForMessageBox(text, waitMs)) {
    texts.push_back(text);
    driver->Answer(IDOK);
  }
  return texts;
}

}  // namespace rxtest
