#pragma once
// A machine of a test's own for the environment: program folder, common
// application data folder and registry roots, all private to the test.
#include <memory>

#include "environment/idriver_srv.h"
#include "platform/system_calls.h"
#include "tests/common/test_support.h"

namespace rxtest {

struct EnvMachine {
  TempDir root;
  PrivateRegistry registry;
  // What Windows answers this machine's environment: whether it runs as an
  // administrator, and its version.
  bool admin = true;
  OSVERSIONINFOEXA version = {};
  bool versionFails = false;
  cSYSCALLSOVERRIDE answers;

  EnvMachine();
  AnsiString programDir() const { return root / "program"; }
  AnsiString appData() const { return root / "ProgramData"; }
  AnsiString dataDir() const { return appData() + "\\Corvanel\\marvolen"; }
  // The sources of an environment on this machine, run as exeName.
  sENVSOURCES sources(const AnsiString& exeName = "rondex-install.exe");
  std::unique_ptr<cENVIRON> make(const AnsiString& exeName = "rondex-install.exe", bool interactive = true);
};

// An installed store: a machine whose registry names an install folder that
// holds the given parameter file (none for a null content), and the
// environment of a program of the suite on it.
struct InstalledStore {
  EnvMachine m;
  AnsiString install = m.root / "install";
  std::unique_ptr<cENVIRON> env;

  explicit InstalledStore(const char* content, const AnsiString& exe = "rondex-install.exe", bool interactive = true);
  AnsiString file() const { return install + "\\marvolen.xml"; }
  void write(const std::string& content) const;
  // Everything in the data folder: the logbook and the SQL log.
  std::string log() const;
};

// An environment on a machine of its own and a parameter document to hand its loaders.
struct EnvDocument {
  EnvMachine m;
  std::unique_ptr<cENVIRON> env = m.make();
  pugi::xml_document doc;
  // The document's root after loading "<Marvolen>" + body + "</Marvolen>".
  pugi::xml_node root(const std::string& body);
  // Everything the logbook holds for this machine.
  std::string log() const;
};

}  // namespace rxtest
