// How long the window's thread takes to answer while each workflow runs. The
// real tool starts in a seeded store among the demo store's doubles (a PHP
// archive with the php double in it, the Dolvane library double, the SQL
// script, the Nerivox echo service on 127.0.0.1:20104); a thread of ours asks
// its window for WM_NULL every 20 ms while the driver presses a workflow's
// button and answers every message box with OK. A window that takes longer
// than about 100 ms to answer feels stuck to the technician; one that takes
// 5 s Windows calls "Not Responding".
//   window_bench [tool.exe]
// Without an argument it measures the rondex-install.exe beside it; given the
// exe of an older build, the same runs give that build's figures.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "bench/php_like_items.h"
#include "support/files/file_utils.h"
#include "tests/common/store_seed.h"
#include "tests/common/test_support.h"
#include "tests/common/zip_builder.h"
#include "tests/doubles/loopback_http.h"
#include "tests/doubles/window_driver.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

constexpr DWORD kGoalMs = 100;
constexpr DWORD kPeriodMs = 20;
// A run gives up this long after its click and ends the tool: a build that
// waits for the back office on the window's thread can leave the window
// silent for minutes.
constexpr DWORD kGiveUpMs = 120000;
// The probe waits out a whole silence, so that its longest answer is the
// silence's length, up to the moment the run gave up.
constexpr DWORD kProbeLimitMs = kGiveUpMs + 10000;
// A workflow that showed fewer boxes than expected has ended when none came
// for this long and the window is idle again.
constexpr DWORD kQuietMs = 3000;
// Where the tool unpacks PHP, and its staging folder beside it.
const wchar_t kPhpFolder[] = L"C:\\php8";
const wchar_t kPhpStaging[] = L"C:\\~php8.rondex-unpack";
const char kPhpInstalled[] = "PHP8 installation job finished!";

struct sRUN {
  const wchar_t* workflow;
  int button;
  const wchar_t* scenario;
  bool silentBackOffice;
  size_t boxes;      // what the workflow shows in this store
  bool installsPhp;  // its first step unpacks PHP
};

const sRUN kRuns[] = {
    {L"QM μητρική", IDC_BUTTONMA, L"demo store", false, 4, true},
    {L"FRA ετοιμασία", IDC_BUTTONFRAPRE, L"demo store", false, 5, true},
    {L"FRA Setup", IDC_BUTTONFRESETUP, L"demo store", false, 6, true},
    {L"MyF", IDC_BUTTON1, L"demo store", false, 1, false},
    {L"FRA ετοιμασία", IDC_BUTTONFRAPRE, L"silent back office", true, 5, true},
};

// A line to a console as wide text; to a pipe, a file or Wine's terminal as UTF-8.
void PrintLine(const std::wstring& line) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring text = line + L"\r\n";
    WriteConsoleW(out, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const std::string bytes = WideToUtf8(line) + "\n";
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring Pad(const std::wstring& text, size_t width) {
  return text.size() >= width ? text + L" " : text + std::wstring(width - text.size(), L' ');
}

bool Copy(const AnsiString& from, const AnsiString& to) {
  return CopyFileW(AnsiToWide(from).c_str(), AnsiToWide(to).c_str(), FALSE) != 0;
}

// Every run unpacks PHP anew, and the tests expect no C:\php8 in the prefix.
void ClearPhp() {
  RemoveTree(kPhpStaging);
  RemoveTree(kPhpFolder);
}

// The suite's registry values of a seeded store, taken away at the end of the run.
struct sSEEDED {
  ~sSEEDED() { UnseedStoreRegistry(); }
};

// The tool as the process of one run, started in the store's folder (its
// Dolvane library and SQL script lie there); closed through its window at the
// end, and ended when it does not go.
class cTOOL {
 public:
  explicit cTOOL(const AnsiString& folder) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    std::wstring cmd = AnsiToWide("\"" + folder + "\\rondex-install.exe\"");
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, AnsiToWide(folder).c_str(), &si, &pi))
      pi = {};
  }
  ~cTOOL() {
    if (!pi.hProcess) return;
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
      if (main && IsWindow(main)) PostMessageW(main, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) Kill();
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  cTOOL(const cTOOL&) = delete;
  cTOOL& operator=(const cTOOL&) = delete;

  bool Started() const { return pi.hProcess != nullptr; }
  DWORD Id() const { return pi.dwProcessId; }
  void Kill() {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 10000);
  }
  HWND main = nullptr;

 private:
  PROCESS_INFORMATION pi = {};
};

// The window's thread is back in its own loop and the workflow's button
// takes a click again. A build that runs the workflow on the window's thread
// answers inside a box's own loop too, even while the box is being made, so
// an answer says the workflow has ended only when no box exists.
bool WorkflowEnded(const cWINDOWDRIVER& w, HWND main, HWND button) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 250, &answer)) return false;
  return !w.BoxExists() && IsWindowEnabled(button);
}

struct sRESULT {
  AnsiString error;  // why the run could not be measured
  int samples = 0;
  DWORD longestMs = 0;
  bool silent = false;  // a question went unanswered until the run gave up
  bool gaveUp = false;
  std::vector<AnsiString> boxes;
};

sRESULT Measure(const sRUN& run, const AnsiString& exe, const AnsiString& archive, cLOOPBACKHTTP& backOffice) {
  sRESULT r;
  ClearPhp();
  TempDir dir;
  const AnsiString install = dir / "Corvanel";
  sSEEDED seeded;
  std::string error;
  if (!SeedStore({install, StoreParameterFile("127.0.0.1")}, error)) {
    r.error = error;
    return r;
  }
  WriteFileBytes(install + "\\MyData_Script.sql", kDemoScript);
  if (!Copy(archive, install + "\\php8x64.zip") ||
      !Copy(ExeDir() + "\\dolvane_double.dll", install + "\\dolvaneapi.dll") ||
      !Copy(exe, install + "\\rondex-install.exe")) {
    r.error = "cannot copy the tool, the PHP archive or the Dolvane library double into " + install;
    return r;
  }
  backOffice.setSilent(run.silentBackOffice);

  cTOOL tool(install);
  if (!tool.Started()) {
    r.error = "cannot start " + install + "\\rondex-install.exe";
    return r;
  }
  cWINDOWDRIVER w(tool.Id());
  tool.main = w.WaitForMainWindow(60000);
  if (!tool.main) {
    r.error = "the tool showed no window within 60 s";
    return r;
  }
  w.SetText(IDC_EDIT1, install + "\\php8x64.zip");  // the archive beside the tool, the window's second choice
  w.SetText(IDC_EDITIP, "127.0.0.1");
  const HWND button = w.Control(run.button);

  cRESPONSIVENESSPROBE probe(tool.main, kProbeLimitMs, kPeriodMs);
  const DWORD clicked = GetTickCount();
  DWORD lastBox = clicked;
  w.Click(run.button);
  for (;;) {
    const DWORD now = GetTickCount();
    if (now - clicked >= kGiveUpMs) {
      r.gaveUp = true;
      tool.Kill();  // the probe's question waiting on the window ends with it
      break;
    }
    AnsiString text;
    if (w.WaitForMessageBox(text, 200)) {
      r.boxes.push_back(text);
      w.Answer(IDOK);
      lastBox = GetTickCount();
      continue;
    }
    if ((r.boxes.size() >= run.boxes || now - lastBox >= kQuietMs) && WorkflowEnded(w, tool.main, button)) break;
  }
  probe.Stop();
  r.samples = probe.Samples();
  r.longestMs = probe.LongestMs();
  r.silent = probe.Unanswered() > 0;
  return r;
}

void Report(const sRUN& run, const sRESULT& r) {
  const std::wstring head = Pad(run.workflow, 15) + Pad(run.scenario, 20);
  if (!r.error.empty()) {
    PrintLine(head + L"not measured: " + AnsiToWide(r.error));
    return;
  }
  wchar_t figures[160];
  if (r.silent)
    swprintf(figures, 160, L"samples %5d  no answer for > %lu s", r.samples,
             static_cast<unsigned long>(r.longestMs / 1000));
  else swprintf(figures, 160, L"samples %5d  longest %6lu ms", r.samples, static_cast<unsigned long>(r.longestMs));
  const bool met = !r.silent && r.longestMs < kGoalMs;
  wchar_t goal[64];
  swprintf(goal, 64, L"  goal < %lu ms: %ls", static_cast<unsigned long>(kGoalMs), met ? L"met" : L"not met");
  PrintLine(head + figures + goal);

  // What says the run did not go as in a store, so that its figure is read with care.
  if (r.gaveUp) {
    PrintLine(L"    gave up " + std::to_wstring(kGiveUpMs / 1000) + L" s after the click and ended the tool, after " +
              std::to_wstring(r.boxes.size()) + L" of " + std::to_wstring(run.boxes) + L" boxes");
    return;
  }
  if (run.installsPhp && (r.boxes.empty() || r.boxes[0] != kPhpInstalled))
    PrintLine(L"    PHP was not unpacked: " + (r.boxes.empty() ? std::wstring(L"no box") : AnsiToWide(r.boxes[0])));
  if (r.boxes.size() != run.boxes)
    PrintLine(L"    " + std::to_wstring(r.boxes.size()) + L" boxes, expected " + std::to_wstring(run.boxes) +
              (r.boxes.empty() ? L"" : L"; the last: " + AnsiToWide(r.boxes.back())));
}

int Bench(int argc, wchar_t** argv) {
  const AnsiString exe = argc > 1 ? WideToAnsi(argv[1]) : ExeDir() + "\\rondex-install.exe";
  if (!FileExists(exe)) {
    PrintLine(L"window_bench: no tool at " + AnsiToWide(exe));
    return 1;
  }
  SetEnvironmentVariableA("RONDEX_DOLVANE_VERSION", kDemoDolvaneVersion);
  // A PHP distribution's size, with the php double as its interpreter, so
  // that unpacking takes as long as a store's and the check runs it.
  TempDir work;
  const AnsiString archive = work / "php8x64.zip";
  std::vector<sZIPITEM> items = PhpLikeItems();
  items.push_back({"php8/php.exe", ReadFileBytes(ExeDir() + "\\php.exe")});
  if (items.back().data.empty() || !BuildZip(archive, items)) {
    PrintLine(L"window_bench: cannot build the PHP archive with the php double");
    return 1;
  }
  cLOOPBACKHTTP backOffice(kDemoNerivoxPort);
  if (backOffice.port() == 0) {
    PrintLine(L"window_bench: port " + std::to_wstring(kDemoNerivoxPort) + L" on 127.0.0.1 is taken");
    return 1;
  }
  backOffice.setBody(kDemoNerivoxAnswer);

  PrintLine(L"tool: " + AnsiToWide(exe));
  PrintLine(L"the window's longest answer to a question every " + std::to_wstring(kPeriodMs) +
            L" ms while the workflow ran, every message box answered OK");
  for (const sRUN& run : kRuns) Report(run, Measure(run, exe, archive, backOffice));
  ClearPhp();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    return Bench(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_bench: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "window_bench: an unknown exception\n");
  }
  ClearPhp();
  return 1;
}
