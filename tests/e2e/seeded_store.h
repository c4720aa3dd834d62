#pragma once
// The end-to-end tests' store computer and the installer running on it.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/test_support.h"
#include "tests/doubles/window_driver.h"
#include "text/ansi_string.h"

namespace rxtest {

// The seeded parameter file, with its back-office route to 127.0.0.3.
extern const std::string kParameterFile;

// A store's computer: the install folder with marvolen.xml, the registry
// values and the devices in the catalog; the registry put back at the end.
struct SeededStore {
  TempDir dir;
  AnsiString install = dir / "Corvanel";
  std::string logBefore;

  SeededStore();
  ~SeededStore();
  static std::string Logbooks();
  std::string file() const;
};

// C:\php8 with the PHP double: the PHP steps succeed, so the workflows can too.
struct InstalledPhp {
  InstalledPhp();
  ~InstalledPhp();
};

// The installer as a running process with its window, closed at the end.
struct Installer {
  PROCESS_INFORMATION pi = {};
  std::unique_ptr<cWINDOWDRIVER> driver;
  // The build's exe, or a copy of it elsewhere; in the test's current
  // folder, or the one given.
  explicit Installer(const AnsiString& exe = "", const AnsiString& currentFolder = "");
  ~Installer();
  // Every message box until none comes for a while, each answered OK.
  std::vector<AnsiString> AnswerBoxes(size_t expected, DWORD waitMs = 30000);
};

// One unattended run of the exe, with a pipe for its standard output.
struct sRUN {
  DWORD exitCode = 259;
  std::string out;  // UTF-8
  int windowsSeen = 0;
};

class cEXERUN {
 public:
  // Starts the exe with the arguments: the build's own, or a copy of it
  // elsewhere; in the test's current folder, or the one given.
  explicit cEXERUN(const std::string& arguments, const AnsiString& exe = "", const AnsiString& currentFolder = "");
  // Ends a run still going.
  ~cEXERUN();
  cEXERUN(const cEXERUN&) = delete;
  cEXERUN& operator=(const cEXERUN&) = delete;

  bool Started() const { return pi.hProcess != nullptr; }
  HANDLE Process() const { return pi.hProcess; }
  // Waits for the end (ending the run after timeoutMs), looking for windows
  // of the process all the while; what it printed and its exit code.
  sRUN Finish(DWORD timeoutMs = 120000);

 private:
  PROCESS_INFORMATION pi = {};
  HANDLE read = nullptr;
  std::string out;
  std::thread reader;
  bool finished = false;
};

// Copies a file the build made (the tool, a double) to the path given.
bool CopyFromBuild(const char* built, const AnsiString& to);

// Runs the exe with the arguments to its end.
sRUN RunExe(const std::string& arguments, const AnsiString& exe = "", const AnsiString& currentFolder = "");

}  // namespace rxtest
