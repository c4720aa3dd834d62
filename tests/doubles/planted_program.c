/* Stands for a program somebody left in a downloads folder or a current
   folder under the name of one the tool starts (icacls.exe, php.exe,
   qelmaster.exe): when it runs, it leaves "<its path>.ran" beside itself,
   so a test sees that it was run, and ends. */
#include <windows.h>

int main(void) {
  wchar_t path[MAX_PATH + 16];
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  lstrcatW(path, L".ran");
  HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  return 0;
}
