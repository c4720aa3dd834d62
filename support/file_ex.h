#pragma once
// Owner of one Windows file handle, with bounded retries for the lock on the
// first bytes through which the suite's shared text logs are serialised.
#include <windows.h>

#include "support/ansi_string.h"

class cFILEEX {
 public:
  explicit cFILEEX(HANDLE handle);
  cFILEEX(const AnsiString& name, DWORD access, DWORD shareMode, DWORD creation, DWORD flags);
  ~cFILEEX();
  cFILEEX(const cFILEEX&) = delete;
  cFILEEX& operator=(const cFILEEX&) = delete;

  bool isInvalid() const { return handle == INVALID_HANDLE_VALUE; }
  bool seek(long distance, DWORD moveMethod);
  bool getSize(unsigned* size);
  bool write(const AnsiString& text);
  bool write(const void* buffer, unsigned count);
  bool read(void* buffer, unsigned count);
  bool lockFirstBytes(unsigned count, unsigned retries);

  HANDLE getHandle() const { return handle; }

  DWORD lastError = 0;

 private:
  HANDLE handle;
  unsigned lockedBytes = 0;
};
