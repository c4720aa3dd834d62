#pragma once
// One owner for each kind of Windows handle the tool holds, so that no handle
// is closed by hand and none is left open on an early return. Each closes its
// handle when its scope ends; none is copied.
#include <windows.h>
#include <oleauto.h>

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

// How each kind of handle is given back. (Windows' functions are imported,
// so their addresses are no constants a template could take.)
struct sCLOSEKERNEL {
  static bool Close(HANDLE h) { return CloseHandle(h) != FALSE; }
};
struct sCLOSEFIND {
  static bool Close(HANDLE h) { return FindClose(h) != FALSE; }
};
struct sFREEMODULE {
  static bool Close(HMODULE h) { return FreeLibrary(h) != FALSE; }
};
struct sCLOSEREGKEY {
  static bool Close(HKEY h) { return RegCloseKey(h) == ERROR_SUCCESS; }
};

// Owns a handle of one kind: Closer gives it back; null means none, and so
// does INVALID_HANDLE_VALUE, which failed calls give.
template <typename H, typename Closer>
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
  bool Valid() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  // Gives the handle up without closing it.
  H Release() { return std::exchange(handle, nullptr); }
  // For a call that gives the handle through its address: the one held is
  // closed first.
  H* Receive() {
    Reset();
    return &handle;
  }
  // Closes the handle held, if any, and takes the new one; false when the
  // close failed (a file whose last writes could not be flushed, say).
  bool Reset(H next = nullptr) {
    const bool closed = !Valid() || Closer::Close(handle);
    handle = next;
    return closed;
  }

 private:
  H handle = nullptr;
};

// A kernel object: a file, pipe, process, thread, mutex, event or token.
using cSCOPEDHANDLE = cSCOPED<HANDLE, sCLOSEKERNEL>;
// What FindFirstFile gives.
using cFINDHANDLE = cSCOPED<HANDLE, sCLOSEFIND>;
// A loaded library.
using cMODULE = cSCOPED<HMODULE, sFREEMODULE>;

// An open registry key.
using cREGKEY = cSCOPED<HKEY, sCLOSEREGKEY>;

// One VARIANT, cleared (its string or object given back) when the scope ends.
struct cVARIANT {
  VARIANT v;
  cVARIANT() { VariantInit(&v); }
  ~cVARIANT() { VariantClear(&v); }
  cVARIANT(const cVARIANT&) = delete;
  cVARIANT& operator=(const cVARIANT&) = delete;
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
