#pragma once
// Owner of one Windows file handle, with bounded retries for the lock on the
// first bytes through which the suite's shared text logs are serialised.
#include <windows.h>

#include "platform/scoped_win.h"
#include "text/ansi_string.h"

// The suite's shared text logs retry their lock once a millisecond for about
// three seconds. Windows' timer makes Sleep(1) last up to 15.6 ms, so the
// count alone could hold the window's thread for most of a minute.
constexpr unsigned kSharedLogLockRetries = 3000;
constexpr DWORD kSharedLogLockWaitMs = 3000;

class cFILEEX {
 public:
  explicit cFILEEX(HANDLE handle);
  cFILEEX(const AnsiString& name, DWORD access, DWORD shareMode, DWORD creation, DWORD flags);
  ~cFILEEX();
  cFILEEX(const cFILEEX&) = delete;
  cFILEEX& operator=(const cFILEEX&) = delete;

  bool isInvalid() const { return !handle.Valid(); }
  bool seek(long distance, DWORD moveMethod);
  bool getSize(unsigned* size);
  bool write(const AnsiString& text);
  bool write(const void* buffer, unsigned count);
  bool read(void* buffer, unsigned count);
  // Locks the first count bytes; with retries, gives up after that many more
  // tries or once maxWaitMs have passed, whichever comes first.
  bool lockFirstBytes(unsigned count, unsigned retries, DWORD maxWaitMs = INFINITE);

  HANDLE getHandle() const { return handle.Get(); }

  DWORD lastError = 0;

 private:
  cSCOPEDHANDLE handle;
  unsigned lockedBytes = 0;
};
