// The demo store of scripts/run. It seeds this Wine prefix once as a chain
// store's computer (C:\Corvanel with marvolen.xml, the suite's registry values,
// devices in the catalog), puts the doubles where a store has the real things
// (the PHP archive beside the tool, the Dolvane client library beside it, the
// back office's Nerivox echo service on 127.0.0.1 while the tool runs) and
// starts the tool there, so that every button answers as on a store.
//
//   demo-store [/bare] [/screenshot:picture.png]
//
// /bare starts the tool from the build folder on a machine with nothing of
// the suite. /screenshot waits for the window, saves it and closes the tool;
// without it the program waits until the technician closes the tool.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/files/file_utils.h"
#include "tests/common/store_seed.h"
#include "tests/common/test_support.h"
#include "tests/common/zip_builder.h"
#include "tests/doubles/loopback_http.h"
#include "tests/doubles/window_driver.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

const char kInstall[] = "C:\\Corvanel";

int Fail(const std::string& text) {
  std::fprintf(stderr, "demo-store: %s\n", text.c_str());
  return 1;
}

bool Copy(const AnsiString& from, const AnsiString& to) {
  return CopyFileW(AnsiToWide(from).c_str(), AnsiToWide(to).c_str(), FALSE) != 0;
}

// Everything of the demo store that is not there yet; the tool itself is
// copied each time, so a new build is what runs.
bool Furnish(std::string& error) {
  const AnsiString install = kInstall;
  const AnsiString bin = ExeDir();
  if (!FileExists(install + "\\marvolen.xml")) {
    if (!SeedStore({install, StoreParameterFile("127.0.0.1")}, error)) return false;
    WriteFileBytes(install + "\\MyData_Script.sql", kDemoScript);
    std::printf("demo-store: seeded a chain store in %s\n", kInstall);
  }
  // The second archive choice of the window: the program folder's php8x64.zip.
  if (!FileExists(install + "\\php8x64.zip") &&
      !BuildZip(install + "\\php8x64.zip", {{"php8/", ""}, {"php8/php.exe", ReadFileBytes(bin + "\\php.exe")}})) {
    error = "cannot build the PHP archive";
    return false;
  }
  if (!Copy(bin + "\\dolvane_double.dll", install + "\\dolvaneapi.dll") ||
      !Copy(bin + "\\rondex-install.exe", install + "\\rondex-install.exe")) {
    error = "cannot copy the tool and the Dolvane library double into " + install;
    return false;
  }
  return true;
}

AnsiString Option(int argc, wchar_t** argv, const wchar_t* name, bool& present) {
  const std::wstring prefix = std::wstring(L"/") + name;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (_wcsnicmp(a.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
    present = true;
    if (a.size() > prefix.size() && a[prefix.size()] == L':') return WideToAnsi(a.substr(prefix.size() + 1));
    return "";
  }
  return "";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool bare = false, shot = false;
  Option(argc, argv, L"bare", bare);
  const AnsiString picture = Option(argc, argv, L"screenshot", shot);

  AnsiString folder = ExeDir();
  std::unique_ptr<cLOOPBACKHTTP> nerivox;
  if (!bare) {
    std::string error;
    if (!Furnish(error)) return Fail(error);
    folder = kInstall;
    SetEnvironmentVariableA("RONDEX_DOLVANE_VERSION", kDemoDolvaneVersion);
    nerivox = std::make_unique<cLOOPBACKHTTP>(kDemoNerivoxPort);
    nerivox->setBody(kDemoNerivoxAnswer);
    if (nerivox->port() == 0)
      std::fprintf(stderr, "demo-store: port %d on 127.0.0.1 is taken; the Nerivox check will fail\n",
                   kDemoNerivoxPort);
  }

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = AnsiToWide("\"" + folder + "\\rondex-install.exe\"");
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, AnsiToWide(folder).c_str(), &si, &pi))
    return Fail("cannot start " + folder + "\\rondex-install.exe, error " + std::to_string(GetLastError()));
  std::unique_ptr<void, decltype(&CloseHandle)> process(pi.hProcess, CloseHandle), thread(pi.hThread, CloseHandle);

  int rc = 0;
  if (shot) {
    cWINDOWDRIVER window(pi.dwProcessId);
    HWND main = window.WaitForMainWindow(60000);
    if (!main) {
      rc = Fail("the tool showed no window within 60 s");
    } else {
      Sleep(500);  // the fields' first paint
      if (!window.Screenshot(picture)) rc = Fail("cannot save the screenshot " + picture);
      PostMessageW(main, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 1);
      rc = Fail("the tool did not end within 30 s of closing its window");
    }
  } else {
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  return rc;
}
