// Windows XP has no GetTickCount64, yet the distribution's static thread
// library imports it directly, which would keep the program from loading on
// XP. This definition of the import slot is linked ahead of kernel32's and
// uses the real function where Windows has one.
#include <windows.h>

namespace {

using TickCount64Fn = ULONGLONG(WINAPI*)();

// Benign race: every thread resolves the same address.
TickCount64Fn g_real = nullptr;
bool g_resolved = false;
DWORD g_lastTick = 0;
ULONGLONG g_wraps = 0;

ULONGLONG WINAPI TickCount64Compat() {
  if (!g_resolved) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    g_real = kernel ? reinterpret_cast<TickCount64Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount64")))
                    : nullptr;
    g_resolved = true;
  }
  if (g_real) return g_real();
  // Widens the 32-bit count, counting its wraps (about every 49.7 days).
  DWORD now = GetTickCount();
  if (now < g_lastTick) g_wraps += 0x100000000ULL;
  g_lastTick = now;
  return g_wraps + now;
}

}  // namespace

#ifdef _WIN64
extern "C" TickCount64Fn rx_imp_GetTickCount64 __asm__("__imp_GetTickCount64");
#else
extern "C" TickCount64Fn rx_imp_GetTickCount64 __asm__("__imp__GetTickCount64@0");
#endif
TickCount64Fn rx_imp_GetTickCount64 = TickCount64Compat;
