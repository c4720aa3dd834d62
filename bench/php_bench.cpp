// Unpacking a generated archive shaped like a PHP 8 distribution with the
// zip layer InstallPhp8 uses, and RunExeWait on the fake php against the
// same pipes and polling written out bare.
//   php_bench <folder> [runs]
// The archive is left at <folder>\php8x64.zip for Info-ZIP's unzip and
// sha256sum to be timed on the same machine by scripts/bench.
#include <windows.h>

#include "bench/bench_clock.h"
#include "bench/php_like_items.h"

#include <cstdio>
#include <cstdlib>

#include "support/process/run_exe.h"
#include "support/archive/sha256.h"
#include "support/archive/staging_folder.h"
#include "support/archive/zip_archive.h"
#include "tests/common/zip_builder.h"
#include "text/text_convert.h"

namespace {

// What RunExeWait does, written out bare: two inheritable pipes, a hidden
// console program, and the same 10 ms polling of the process and both pipes.
void BareRunWithPipes(const sPROCESSCOMMAND& command) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &sa, 0)) return;
  if (!CreatePipe(&errRead, &errWrite, &sa, 0)) return;
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = outWrite;
  si.hStdError = errWrite;
  PROCESS_INFORMATION pi = {};
  AnsiString line = command.Line();
  if (CreateProcessA(command.program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                     &pi)) {
    std::string out, err;
    for (;;) {
      const DWORD state = WaitForSingleObject(pi.hProcess, 0);
      for (auto [pipe, target] : {std::pair{errRead, &err}, std::pair{outRead, &out}}) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) continue;
        char chunk[256];
        DWORD got = 0;
        for (DWORD total = 0; total < available; total += got) {
          if (!ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
          target->append(chunk, got);
          if (got < sizeof chunk) break;
        }
      }
      if (state == WAIT_OBJECT_0) break;
      Sleep(10);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  for (HANDLE h : {outRead, outWrite, errRead, errWrite}) CloseHandle(h);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const AnsiString folder = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 30;
  CreateDirectoryA(folder.c_str(), nullptr);
  const AnsiString archive = folder + "\\php8x64.zip";
  const auto items = PhpLikeItems();
  size_t bytes = 0;
  for (const auto& i : items) bytes += i.data.size();
  if (!BuildZip(archive, items)) return 1;

  // The check InstallPhp8 makes before it unpacks anything.
  std::string hex;
  AnsiString error;
  double t0 = Seconds();
  if (!Sha256OfFile(AnsiToWide(archive), hex, error)) {
    std::printf("%s\n", error.c_str());
    return 1;
  }
  const double hashed = Seconds() - t0;
  std::printf("sha256 of the archive: %.1f ms (%s)\n", hashed * 1000, hex.c_str());
  // The way XP SP3 has to take, for comparison.
  t0 = Seconds();
  Sha256OfFile(AnsiToWide(archive), hex, error, eHASHPROVIDER::kCryptoApi);
  std::printf("sha256 of the archive with CryptoAPI: %.1f ms\n", (Seconds() - t0) * 1000);

  const AnsiString base = folder + "\\ours";
  CreateDirectoryA(base.c_str(), nullptr);
  t0 = Seconds();
  cZIPARCHIVE zip;
  zip.Open(archive);
  int count = 0;
  zip.ItemCount(count);
  zip.SetBaseFolder(AnsiToWide(base));
  for (int i = 0; i < count; ++i) {
    AnsiString name;
    unsigned long long size = 0;
    if (zip.GetItem(i, name, size) == ZR_OK && size) zip.UnpackItem(i);
  }
  zip.Close();
  double unpack = Seconds() - t0;
  std::printf("archive: %d items, %.1f MB unpacked\n", count, bytes / 1048576.0);
  std::printf("unpack with the zip layer: %.1f ms\n", unpack * 1000);

  // As InstallPhp8 does it: into a staging folder, then moved into the target.
  const AnsiString target = folder + "\\staged";
  CreateDirectoryA(target.c_str(), nullptr);
  t0 = Seconds();
  double moved = 0;
  {
    cSTAGINGFOLDER staging(AnsiToWide(target), L"~php8.rondex-unpack");
    DWORD error = 0;
    staging.Create(error);
    zip.Open(archive);
    zip.ItemCount(count);
    zip.SetBaseFolder(staging.Path());
    for (int i = 0; i < count; ++i) {
      AnsiString name;
      unsigned long long size = 0;
      if (zip.GetItem(i, name, size) == ZR_OK && size) zip.UnpackItem(i);
    }
    zip.Close();
    const double m0 = Seconds();
    staging.Commit(error);
    moved = Seconds() - m0;
  }
  const double staged = Seconds() - t0;
  std::printf("unpack into a staging folder and move in: %.1f ms (the move %.2f ms)\n", staged * 1000, moved * 1000);
  std::printf("ratio staged/direct unpack: %.2f\n", staged / unpack);

  char self[MAX_PATH + 1] = {0};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const sPROCESSCOMMAND php{ExtractFileDir(self) + "\\php.exe", {"-v"}};
  t0 = Seconds();
  for (int i = 0; i < runs; ++i) {
    AnsiString out, err, error;
    RunExeWait(php, &out, &err, &error, 60, nullptr);
  }
  double runner = (Seconds() - t0) / runs;
  t0 = Seconds();
  for (int i = 0; i < runs; ++i) BareRunWithPipes(php);
  double bare = (Seconds() - t0) / runs;
  std::printf("RunExeWait on the fake php:      %.1f ms per run\n", runner * 1000);
  std::printf("bare CreateProcess, same pipes and polling: %.1f ms per run\n", bare * 1000);
  std::printf("ratio RunExeWait/bare: %.2f\n", runner / bare);
  return 0;
}
