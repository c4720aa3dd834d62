// Stands for dolvaneapi.dll, the client library of the local Dolvane service.
// Its answer comes from the environment of the calling process:
//   RONDEX_DOLVANE_VERSION  the version text written into the answer buffer
//   RONDEX_DOLVANE_LENGTH   the length reported back (default: the text's length)
//   RONDEX_DOLVANE_RESULT   the result code (default 0)
//   RONDEX_DOLVANE_FAULT    set: the call faults (writes through a null pointer)
// Arguments other than the ones the service expects give result 9001.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef WITHOUT_EXPORT
extern "C" __declspec(dllexport) int __cdecl _maicomm3(const char* a, const char* address, const char* c, int mode,
                                                       char* answer, int* length, int wait, int flags) {
  if (GetEnvironmentVariableA("RONDEX_DOLVANE_FAULT", nullptr, 0)) {
    // Through a variable, so that the compiler cannot turn the write into a trap.
    volatile std::uintptr_t nowhere = 0;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  }
  if (std::strcmp(a, "dummy") != 0 || std::strcmp(address, "127.0.0.1:20004") != 0 || std::strcmp(c, "dummy") != 0 ||
      mode != 5 || !answer || !length || *length != 32 || wait != 120 || flags != 2047)
    return 9001;
  char text[256] = {0}, value[32] = {0};
  GetEnvironmentVariableA("RONDEX_DOLVANE_VERSION", text, sizeof text);
  size_t n = std::strlen(text);
  std::memcpy(answer, text, n < 32 ? n : 32);  // never past the caller's 32 bytes
  *length = static_cast<int>(n);
  if (GetEnvironmentVariableA("RONDEX_DOLVANE_LENGTH", value, sizeof value)) *length = std::atoi(value);
  if (GetEnvironmentVariableA("RONDEX_DOLVANE_RESULT", value, sizeof value)) return std::atoi(value);
  return 0;
}
#endif

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
