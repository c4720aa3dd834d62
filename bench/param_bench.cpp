// Parameter file figures: loadEnvironment on a large generated marvolen.xml
// against a bare pugixml load of the same file, and ParamSave with its
// numbered backup in a folder that already holds a thousand backups, against
// a bare pugixml save.
//   param_bench [printer-map entries] [repeats]
#include <windows.h>

#include "bench/bench_clock.h"
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "environment/idriver_srv.h"
#include "paramstore/param_store.h"
#include "text/text_convert.h"

namespace {

// Builds the test file as text: 2000 integer settings cycling through five names, so each name
// repeats 400 times, then two fixed settings, then the given number of printer-map items whose key
// and value carry the item's index.
std::string GenerateFile(int entries) {
  std::string x = "<?xml version=\"1.0\"?>\n<Marvolen>\n";
  const char* ints[] = {"ClientDelay", "SocketPort", "RedrawInterval", "VirtMaxSignInZ", "AdoRetries"};
  for (int i = 0; i < 2000; ++i)  // settings, many repeated as a grown file has them
    x += "\t<" + std::string(ints[i % 5]) + ">" + std::to_string(100 + i) + "</" + ints[i % 5] + ">\n";
  x += "\t<EsPostUrl>http://127.0.0.1:20104/post</EsPostUrl>\n\t<IsDeveloper>1</IsDeveloper>\n";
  x += "\t<PrinterMap>\n";
  for (int i = 0; i < entries; ++i)
    x += "\t\t<item>\n\t\t\t<key>MARVOLEN" + std::to_string(i) + "</key>\n\t\t\t<val>Model=TEST;S11=ABC" +
         std::to_string(i) + ";Copies=1;\xCE\xA3\xCF\x87\xCF\x8C\xCE\xBB\xCE\xB9\xCE\xBF</val>\n\t\t</item>\n";
  x += "\t</PrinterMap>\n</Marvolen>\n";
  return x;
}

// Replaces the file with exactly these bytes; used for the test file and for the thousand small
// numbered files.
void WriteAll(const AnsiString& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

int main(int argc, char** argv) {
  int entries = argc > 1 ? std::atoi(argv[1]) : 20000;
  int repeats = argc > 2 ? std::atoi(argv[2]) : 10;

  char tmp[MAX_PATH + 1];
  GetTempPathA(MAX_PATH, tmp);
  AnsiString dir = StrFormat("%srxbench-param-%lu", tmp, GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  AnsiString install = dir + "\\install";
  CreateDirectoryA(install.c_str(), nullptr);
  std::string content = GenerateFile(entries);
  WriteAll(install + "\\marvolen.xml", content);

  // A per-process key under the current user plays the machine hive: a MyPath value under its LM
  // subkey points at the install folder, and the reopened LM key is then given to the environment
  // as both registry roots.
  std::wstring regBase = L"Software\\RondexBench\\" + std::to_wstring(GetCurrentProcessId());
  HKEY lm = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, (regBase + L"\\LM\\SOFTWARE\\Corvanel").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &lm, nullptr);
  std::wstring winstall = AnsiToWide(install);
  // The size in bytes includes the terminating null at two bytes per UTF-16 unit, e.g. a
  // 10-character path gives 22.
  RegSetValueExW(lm, L"MyPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(winstall.c_str()),
                 static_cast<DWORD>((winstall.size() + 1) * 2));
  RegCloseKey(lm);
  RegOpenKeyExW(HKEY_CURRENT_USER, (regBase + L"\\LM").c_str(), 0, KEY_ALL_ACCESS, &lm);

  sENVSOURCES sources = sENVSOURCES::Windows();
  sources.exePath = dir + "\\rondex-install.exe";
  sources.commonAppData = dir;
  sources.localMachine = lm;
  sources.currentUser = lm;
  cENVIRON env(false, sources);

  // Averaged over the repeats, each a full loadEnvironment of the generated file.
  double t0 = Seconds();
  for (int i = 0; i < repeats; ++i) env.loadEnvironment();
  double load = (Seconds() - t0) / repeats;
  t0 = Seconds();
  for (int i = 0; i < repeats; ++i) {
    // The baseline parses the same file into a new document each time and drops it.
    pugi::xml_document doc;
    doc.load_file((install + "\\marvolen.xml").c_str());
  }
  double bare = (Seconds() - t0) / repeats;
  std::printf("file: %.2f MB, %d printer-map entries, 2000 settings\n", content.size() / 1048576.0, entries);
  std::printf("loadEnvironment:      %8.1f ms\n", load * 1000);
  std::printf("bare pugixml load:    %8.1f ms\n", bare * 1000);
  std::printf("ratio loadEnvironment/bare load: %.2f\n", load / bare);

  // Numbered files 1 through 1000 make each ParamSave with its backup flag run in a folder that
  // already holds a thousand numbered backups.
  for (int i = 1; i <= 1000; ++i) WriteAll(install + StrFormat("\\marvolen%d.xml", i), "old");
  cPARAMBASE2 store(install + "\\marvolen.xml", "Marvolen");
  t0 = Seconds();
  for (int i = 0; i < repeats; ++i) ParamSave(store, install + "\\marvolen.xml", true);
  double save = (Seconds() - t0) / repeats;
  t0 = Seconds();
  // The baseline writes the loaded document with tab indentation to a separate file, leaving the
  // parameter file as it is.
  for (int i = 0; i < repeats; ++i) store.Document.save_file((install + "\\plain.xml").c_str(), "\t");
  double bareSave = (Seconds() - t0) / repeats;
  std::printf("ParamSave with backup among 1000 backups: %8.1f ms\n", save * 1000);
  std::printf("bare pugixml save:                        %8.1f ms\n", bareSave * 1000);
  std::printf("ratio ParamSave/bare save: %.2f\n", save / bareSave);

  // The LM key is closed, the whole benchmark key under Software is deleted, then each entry of
  // the install folder is deleted before the folder itself.
  RegCloseKey(lm);
  SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\RondexBench");
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((install + "\\*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do DeleteFileA((install + "\\" + f.cFileName).c_str());
    while (FindNextFileA(h, &f));
    FindClose(h);
  }
  RemoveDirectoryA(install.c_str());
  return 0;
}
