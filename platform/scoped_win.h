#pragma once
// One owner for each kind of Windows handle the tool holds, so that no handle
// is closed by hand and none is left open on an early return. Each closes its
// handle when its scope ends; none is copied.
#include <windows.h>

#include <utility>

// Closes the kernel handle held in a variable when the scope ends and the
// variable holds one (neither 0 nor INVALID_HANDLE_VALUE). For handles that a
// call fills in through their address (CreatePipe, a process's handles).
class cAUTOHANDLE {
 public:
  explicit cAUTOHANDLE(HANDLE* variable) : variable(variable) {}
  ~cAUTOHANDLE() {
    if (variable && *variable && *variable != INVALID_HANDLE_VALUE) CloseHandle(*variable);
  }
  cAUTOHANDLE(const cAUTOHANDLE&) = delete;
  cAUTOHANDLE& operator=(const cAUTOHANDLE&) = delete;

 private:
  HANDLE* variable;
};

// Owns a handle of one kind: Close is how it is given back, Empty the value
// that means none (two for kernel handles).
template <typename H, BOOL(WINAPI* Close)(H), H Empty, H AlsoEmpty = Empty>
class cSCOPED {
 public:
  cSCOPED() = default;
  explicit cSCOPED(H handle) : handle(handle) {}
  ~cSCOPED() { Reset(); }
  cSCOPED(cSCOPED&& other) noexcept : handle(other.Release()) {}
  cSCOPED& operator=(cSCOPED&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  cSCOPED(const cSCOPED&) = delete;
  cSCOPED& operator=(const cSCOPED&) = delete;

  H Get() const { return handle; }
  bool Valid() const { return handle != Empty && handle != AlsoEmpty; }
  // Gives the handle up without closing it.
  H Release() { return std::exchange(handle, Empty); }
  // Closes the handle held, if any, and takes the new one; false when the
  // close failed (a file whose last writes could not be flushed, say).
  bool Reset(H next = Empty) {
    const bool closed = !Valid() || Close(handle) != FALSE;
    handle = next;
    return closed;
  }

 private:
  H handle = Empty;
};

// A kernel object: a file, pipe, process, thread, mutex, event or token.
using cSCOPEDHANDLE = cSCOPED<HANDLE, &CloseHandle, nullptr>;
// What FindFirstFile gives.
using cFINDHANDLE = cSCOPED<HANDLE, &FindClose, nullptr>;
// A loaded library.
using cMODULE = cSCOPED<HMODULE, &FreeLibrary, nullptr>;

// A kernel handle that a failed call leaves as INVALID_HANDLE_VALUE.
inline cSCOPEDHANDLE OwnedHandle(HANDLE h) { return cSCOPEDHANDLE(h == INVALID_HANDLE_VALUE ? nullptr : h); }
inline cFINDHANDLE OwnedFind(HANDLE h) { return cFINDHANDLE(h == INVALID_HANDLE_VALUE ? nullptr : h); }

// An open registry key.
class cREGKEY {
 public:
  cREGKEY() = default;
  ~cREGKEY() {
    if (key) RegCloseKey(key);
  }
  cREGKEY(const cREGKEY&) = delete;
  cREGKEY& operator=(const cREGKEY&) = delete;
  HKEY Get() const { return key; }
  HKEY* Receive() { return &key; }

 private:
  HKEY key = nullptr;
};

// Memory that a Windows call allocated with LocalAlloc (security
// descriptors, SIDs as text, FormatMessage's buffers, CommandLineToArgvW).
template <typename T>
struct cLOCALMEMORY {
  T value = nullptr;
  cLOCALMEMORY() = default;
  ~cLOCALMEMORY() {
    if (value) LocalFree(value);
  }
  cLOCALMEMORY(const cLOCALMEMORY&) = delete;
  cLOCALMEMORY& operator=(const cLOCALMEMORY&) = delete;
};
