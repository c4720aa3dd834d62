// Windows XP has no GetTickCount64, yet the distribution's static thread
// library imports it directly, which would keep the program from loading on
// XP. This definition of the import slot is linked ahead of kernel32's and
// uses the real function where Windows has one.
#include <windows.h>

#include <atomic>

#include "platform/tick_widener.h"

namespace {

using TickCount64Fn = ULONGLONG(WINAPI*)();

// kernel32's GetTickCount64, or the widening where there is none; every
// thread that resolves it finds the same answer.
std::atomic<TickCount64Fn> g_source{nullptr};
cTICKWIDENER g_widener;

ULONGLONG WINAPI WidenedTickCount() { return g_widener.Widen(GetTickCount()); }

ULONGLONG WINAPI TickCount64Compat() {
  TickCount64Fn source = g_source.load(std::memory_order_acquire);
  if (!source) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    source = kernel ? reinterpret_cast<TickCount64Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount64")))
                    : nullptr;
    if (!source) source = WidenedTickCount;
    g_source.store(source, std::memory_order_release);
  }
  return source();
}

}  // namespace

#ifdef _WIN64
extern "C" TickCount64Fn rx_imp_GetTickCount64 __asm__("__imp_GetTickCount64");
#else
extern "C" TickCount64Fn rx_imp_GetTickCount64 __asm__("__imp__GetTickCount64@0");
#endif
TickCount64Fn rx_imp_GetTickCount64 = TickCount64Compat;
