/*
 * Wraps one handle in cSCOPEDHANDLE and records each call's Windows error in lastError. It also
 * remembers how many leading bytes lockFirstBytes locked, so the destructor can unlock them while
 * the handle is still open.
 */
#include "support/files/file_ex.h"

#include "platform/system_calls.h"

cFILEEX::cFILEEX(HANDLE h) : handle(h) {}

cFILEEX::cFILEEX(const AnsiString& name, DWORD access, DWORD shareMode, DWORD creation, DWORD flags)
    : handle(CreateFileA(name.c_str(), access, shareMode, nullptr, creation, flags, nullptr)) {
  // Read at once, before any other call can overwrite the thread's last error.
  lastError = isInvalid() ? GetLastError() : 0;
}

// The lock is given back before the handle closes, so that whoever waits on it
// gets it at once rather than when Windows gets round to it.
cFILEEX::~cFILEEX() {
  if (!isInvalid() && lockedBytes) UnlockFile(handle.Get(), 0, 0, lockedBytes, 0);
}

bool cFILEEX::seek(long distance, DWORD moveMethod) {
  if (isInvalid()) {
    lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  // The return value alone cannot tell a failure from a position of that value, so the thread's
  // error is cleared first and tested after.
  SetLastError(0);
  DWORD r = SetFilePointer(handle.Get(), distance, nullptr, moveMethod);
  if (r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    lastError = GetLastError();
    return false;
  }
  lastError = 0;
  return true;
}

bool cFILEEX::getSize(unsigned* size) {
  if (!size) {
    lastError = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (isInvalid()) {
    lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  SetLastError(0);
  DWORD s = GetFileSize(handle.Get(), nullptr);
  if (s == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    lastError = GetLastError();
    return false;
  }
  *size = s;
  lastError = 0;
  return true;
}

bool cFILEEX::write(const AnsiString& text) {
  DWORD written = 0;
  BOOL ok = WriteFile(handle.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  lastError = ok ? 0 : GetLastError();
  return ok != FALSE;
}

bool cFILEEX::write(const void* buffer, unsigned count) {
  DWORD written = 0;
  BOOL ok = WriteFile(handle.Get(), buffer, count, &written, nullptr);
  lastError = GetLastError();
  return ok && written == count;
}

bool cFILEEX::read(void* buffer, unsigned count) {
  DWORD got = 0;
  BOOL ok = ReadFile(handle.Get(), buffer, count, &got, nullptr);
  if (!ok || got != count) {
    // A short read that succeeds, such as 5 of 8 bytes at the end of the file, reports
    // ERROR_HANDLE_EOF.
    lastError = ok ? ERROR_HANDLE_EOF : GetLastError();
    return false;
  }
  lastError = 0;
  return true;
}

bool cFILEEX::lockFirstBytes(unsigned count, unsigned retries, DWORD maxWaitMs) {
  // Nothing to lock counts as locked. lockedBytes stays 0, so the destructor unlocks nothing.
  if (count == 0) return true;
  OVERLAPPED ov = {};
  if (retries == 0) {
    // With no retries, the call blocks until the lock is granted.
    if (!LockFileEx(handle.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, count, 0, &ov)) {
      lastError = GetLastError();
      return false;
    }
  } else {
    const DWORD started = SysCalls().tickCount();
    // made counts failed tries. With 3000 retries there are up to 3001 attempts, one sleep apart,
    // or fewer when maxWaitMs runs out first.
    for (unsigned made = 0;; ++made) {
      if (LockFileEx(handle.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, count, 0, &ov)) break;
      const DWORD failure = GetLastError();
      // Unsigned difference: right across the tick count's wrap after 49 days.
      if (made >= retries || (maxWaitMs != INFINITE && SysCalls().tickCount() - started >= maxWaitMs)) {
        lastError = failure;
        return false;
      }
      SysCalls().sleep(1);
      // Each attempt starts from a cleared OVERLAPPED, with its offset at 0.
      ov = OVERLAPPED{};
    }
  }
  lockedBytes = count;
  return true;
}
