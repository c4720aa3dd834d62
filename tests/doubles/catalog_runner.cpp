// Another program of the suite starting up: runs the catalog step on the
// catalog.db3 of the given folder.
//   catalog_runner <folder>
#include <windows.h>

#include "environment/idriver_srv.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  AnsiString folder = argv[1];
  sENVSOURCES sources = sENVSOURCES::Windows();
  sources.exePath = folder + "\\QelBack.exe";
  sources.commonAppData = folder;
  sources.isAdmin = [] { return false; };
  sources.runAndWait = [](const AnsiString&) {};
  cENVIRON env(false, sources);
  env.ClientSaveDir = folder;
  env.makeInternalDbCatalog();
  return 0;
}
