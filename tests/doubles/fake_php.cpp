// Stands for the PHP interpreter at its version switch. What it does comes
// from the environment variable RONDEX_FAKE_PHP:
//   (unset)  prints a PHP 8 version banner
//   stderr   warns on standard error, then prints the banner
//   sleep    sleeps RONDEX_FAKE_PHP_MS milliseconds (3000 by default), then prints the banner
//   flood    prints 1 MiB of lines, then "END"
//   dead     ends at once with 0xC0000135 and prints nothing, as when a DLL it needs is missing
//   silent   ends with 0 and prints nothing
//   args     prints each argument the C runtime read, one per line between < and >
//   cwd      prints the folder it was started in, then ends with 0
// After sleeping it creates the file RONDEX_FAKE_PHP_DONE names, when set, to
// show that it ran to its end.
// When RONDEX_FAKE_PHP_RAN names a file, it creates that file first thing,
// so a test can see that it was started at all.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  // PHP writes its lines with a bare line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (const char* ran = std::getenv("RONDEX_FAKE_PHP_RAN")) {
    if (FILE* f = std::fopen(ran, "wb")) std::fclose(f);
  }
  const char* mode = std::getenv("RONDEX_FAKE_PHP");
  const std::string m = mode ? mode : "";
  const char* banner =
      "PHP 8.2.12 (cli) (built: Oct 24 2023 21:15:15) (NTS Visual C++ 2019 x64)\n"
      "Copyright (c) The PHP Group\nZend Engine v4.2.12, Copyright (c) Zend Technologies\n";
  if (m == "stderr") {
    std::fputs("PHP Warning:  Module \"openssl\" is already loaded in Unknown on line 0\n", stderr);
    std::fflush(stderr);
  } else if (m == "sleep") {
    const char* ms = std::getenv("RONDEX_FAKE_PHP_MS");
    Sleep(ms ? static_cast<DWORD>(std::atol(ms)) : 3000);
    if (const char* done = std::getenv("RONDEX_FAKE_PHP_DONE")) {
      if (FILE* f = std::fopen(done, "wb")) std::fclose(f);
    }
  } else if (m == "dead") {
    ExitProcess(0xC0000135);
  } else if (m == "silent") {
    return 0;
  } else if (m == "args") {
    for (int i = 1; i < argc; ++i) std::printf("<%s>\n", argv[i]);
    return 0;
  } else if (m == "cwd") {
    char folder[MAX_PATH + 1] = {0};
    GetCurrentDirectoryA(MAX_PATH + 1, folder);
    std::printf("%s\n", folder);
    return 0;
  } else if (m == "flood") {
    const std::string line(63, 'x');
    for (int i = 0; i < 16384; ++i) std::printf("%s\n", line.c_str());
    std::fputs("END", stdout);
    return 0;
  }
  std::fputs(banner, stdout);
  return 0;
}
