// A store's spooler starting up with two web proxies: exits with 10 when it
// would try the first proxy first and 11 when the second.
//   proxy_order <folder>
#include <windows.h>

#include "tests/doubles/suite_program.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  AnsiString folder = argv[1];
  const SuiteProgram program(folder);
  cENVIRON env(false, program.sources);
  env.ParsePostUrl("proxyweb://127.0.0.1;127.0.0.2");
  if (env.PostRoute.proxyHosts.size() != 2) return 3;
  return env.PostRoute.proxyHosts[0] == "127.0.0.1" ? 10 : 11;
}
