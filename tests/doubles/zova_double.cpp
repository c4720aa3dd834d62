// Stands for zovavurodarera.dll, the maker's library that turns enciphered
// device keys into usable ones. Its transformation is one the tests can
// predict: every byte XOR the first byte of the data area it is given.
// RONDEX_ZOVA_NULL set in the caller's environment makes it return nothing.
#include <windows.h>

#include <cstdlib>

extern "C" __declspec(dllexport) unsigned char* _CorvanelMemShow(const unsigned char* bytes, int count,
                                                                 const unsigned char* area) {
  if (!bytes || !area || count <= 0 || GetEnvironmentVariableA("RONDEX_ZOVA_NULL", nullptr, 0) > 0) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(count)));
  if (!block) return nullptr;
  for (int i = 0; i < count; ++i) block[i] = static_cast<unsigned char>(bytes[i] ^ area[0]);
  return block;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
