/* Stands for a library somebody left in a downloads folder or a current
   folder under the name of one the tool uses (version.dll, wininet.dll,
   dolvaneapi.dll): when any process loads it, it leaves "<its path>.loaded"
   beside itself, so a test sees that it was loaded. It exports every
   function the tool ever imported from those libraries, as failing stubs
   with their real argument sizes, so a process that loads it in their
   place starts and fails cleanly rather than crashing. */
/* Windows' headers declare the real functions stubbed below, with other
   types; the few this file needs are declared here instead. */
#include <stdint.h>
typedef void* HANDLE;
typedef void* HINSTANCE;
typedef unsigned long DWORD;
typedef unsigned short WORD;
typedef int BOOL;
typedef uintptr_t UINT_PTR;
#define WINAPI __stdcall
#define MAX_PATH 260
#define GENERIC_WRITE 0x40000000UL
#define CREATE_ALWAYS 2
#define FILE_ATTRIBUTE_NORMAL 0x80
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define DLL_PROCESS_ATTACH 1
__declspec(dllimport) DWORD WINAPI GetModuleFileNameW(HINSTANCE, wchar_t*, DWORD);
__declspec(dllimport) wchar_t* WINAPI lstrcatW(wchar_t*, const wchar_t*);
__declspec(dllimport) char* WINAPI lstrcpyA(char*, const char*);
__declspec(dllimport) HANDLE WINAPI CreateFileW(const wchar_t*, DWORD, DWORD, void*, DWORD, DWORD, HANDLE);
__declspec(dllimport) BOOL WINAPI CloseHandle(HANDLE);

static void LeaveMark(HINSTANCE instance) {
  wchar_t path[MAX_PATH + 16];
  DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  lstrcatW(path, L".loaded");
  HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) LeaveMark(instance);
  return 1;
}

#define STUB(name, result, ...) \
  __declspec(dllexport) UINT_PTR WINAPI name(__VA_ARGS__) { return result; }

/* version.dll */
STUB(GetFileVersionInfoSizeA, 0, void* a, void* b)
STUB(GetFileVersionInfoA, 0, void* a, DWORD b, DWORD c, void* d)
STUB(VerQueryValueA, 0, void* a, void* b, void* c, void* d)
/* wininet.dll */
STUB(InternetAttemptConnect, 1, DWORD a)
STUB(InternetOpenA, 0, void* a, DWORD b, void* c, void* d, DWORD e)
STUB(InternetConnectA, 0, void* a, void* b, WORD c, void* d, void* e, DWORD f, DWORD g, UINT_PTR h)
STUB(InternetCrackUrlA, 0, void* a, DWORD b, DWORD c, void* d)
STUB(InternetOpenUrlA, 0, void* a, void* b, void* c, DWORD d, DWORD e, UINT_PTR f)
STUB(InternetQueryOptionA, 0, void* a, DWORD b, void* c, void* d)
STUB(InternetSetOptionA, 0, void* a, DWORD b, void* c, DWORD d)
STUB(InternetReadFile, 0, void* a, void* b, DWORD c, void* d)
STUB(InternetCloseHandle, 0, void* a)
STUB(HttpOpenRequestA, 0, void* a, void* b, void* c, void* d, void* e, void* f, DWORD g, UINT_PTR h)
STUB(HttpSendRequestA, 0, void* a, void* b, DWORD c, void* d, DWORD e)
STUB(HttpQueryInfoA, 0, void* a, DWORD b, void* c, void* d, void* e)

/* dolvaneapi.dll: answers a version that would pass, as a planted copy would. */
__declspec(dllexport) int __cdecl _maicomm3(const char* a, const char* b, const char* c, int d, char* answer,
                                            int* length, int e, int f) {
  (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
  lstrcpyA(answer, "9.9.9.9");
  *length = 7;
  return 0;
}
