#pragma once
// Lock objects of the form library: anything with Enter and Leave as its
// first two virtual operations can be held by cAUTOLOCK.
#include <windows.h>

class TSynchroObject {
 public:
  virtual void Enter() = 0;
  virtual void Leave() = 0;
  virtual ~TSynchroObject() = default;
};

class TCriticalSection : public TSynchroObject {
 public:
  TCriticalSection() { InitializeCriticalSection(&section_); }
  ~TCriticalSection() override { DeleteCriticalSection(&section_); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() override { EnterCriticalSection(&section_); }
  void Leave() override { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};
