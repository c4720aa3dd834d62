/*
 * Builds a private test machine inside a TempDir, with program and ProgramData folders, private
 * registry roots and a system-call override whose admin and version answers read EnvMachine's
 * fields each time they are called. sources and make turn that machine into a cENVIRON.
 * InstalledStore writes MyPath under the private local-machine root, creates the install folder
 * and the optional parameter file, and only then makes its environment. EnvDocument pairs an
 * environment with a pugixml document.
 */
#include "tests/common/env_fixture.h"

#include "text/text_convert.h"

namespace rxtest {

EnvMachine::EnvMachine() {
  CreateDirectoryW(AnsiToWide(programDir()).c_str(), nullptr);
  CreateDirectoryW(AnsiToWide(appData()).c_str(), nullptr);
  version.dwOSVersionInfoSize = sizeof version;
  version.dwPlatformId = VER_PLATFORM_WIN32_NT;
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 1;
  // The lambdas capture this, so a test can flip admin, version or versionFails after
  // construction; the machine must stay at its address for as long as they can be called.
  answers.calls.isAdmin = [this] { return admin; };
  answers.calls.queryVersion = [this](OSVERSIONINFOEXA& v) {
    if (versionFails) {
      // The failure sets a last error the way a failing Windows call would.
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    v = version;
    return true;
  };
}

sENVSOURCES EnvMachine::sources(const AnsiString& exeName) {
  sENVSOURCES s;
  s.exePath = programDir() + "\\" + exeName;
  s.commonAppData = appData();
  s.localMachine = registry.localMachine();
  s.currentUser = registry.currentUser();
  return s;
}

std::unique_ptr<cENVIRON> EnvMachine::make(const AnsiString& exeName, bool interactive) {
  return std::make_unique<cENVIRON>(interactive, sources(exeName));
}

InstalledStore::InstalledStore(const char* content, const AnsiString& exe, bool interactive) {
  // install is initialized from m.root, which works because m is declared before it; the registry
  // value and the file exist before env is made.
  m.registry.SetString(m.registry.localMachine(), "SOFTWARE\\Corvanel", "MyPath", install);
  CreateDirectoryW(AnsiToWide(install).c_str(), nullptr);
  if (content) write(content);
  env = m.make(exe, interactive);
}

void InstalledStore::write(const std::string& content) const { WriteFileBytes(file(), content); }

std::string InstalledStore::log() const {
  std::string all;
  // Every file in the data folder, joined in listing order.
  for (const auto& f : ListFiles(m.dataDir())) all += ReadFileBytes(m.dataDir() + "\\" + f);
  return all;
}

pugi::xml_node EnvDocument::root(const std::string& body) {
  // The load result is ignored; a body that does not parse leaves no "Marvolen" child, and the
  // node returned is empty.
  doc.load_string(("<Marvolen>" + body + "</Marvolen>").c_str());
  return doc.child("Marvolen");
}

// Only files whose names start with "xlog".
std::string EnvDocument::log() const { return ReadDailyFiles(m.dataDir(), "xlog"); }

}  // namespace rxtest
