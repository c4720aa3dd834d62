/* A library with nothing in it but a version resource (or none), standing for
   the two copies of the Dolvane client library whose versions are compared. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
