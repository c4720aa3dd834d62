// Another program of the suite starting up: runs the catalog step on the
// catalog.db3 of the given folder.
//   catalog_runner <folder>
#include <windows.h>

#include "tests/doubles/suite_program.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  AnsiString folder = argv[1];
  const SuiteProgram program(folder);
  cENVIRON env(false, program.sources);
  env.ClientSaveDir = folder;
  env.makeInternalDbCatalog();
  return 0;
}
