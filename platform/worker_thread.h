#pragma once
// One job on a thread of its own, owned for its whole life: the thread is
// waited for before the owner goes, and nothing the job throws leaves it.
#include <windows.h>

#include <functional>

class cWORKERTHREAD {
 public:
  cWORKERTHREAD() = default;
  // Waits for a job still running, answering this thread's messages meanwhile.
  ~cWORKERTHREAD();
  cWORKERTHREAD(const cWORKERTHREAD&) = delete;
  cWORKERTHREAD& operator=(const cWORKERTHREAD&) = delete;

  // Starts the job; false when a job is still held or no thread could be made.
  bool Start(std::function<void()> job);
  // True from Start until the job has returned.
  bool Running() const;
  // Waits for the job's end and lets the thread go. Messages sent to this
  // thread's windows are answered while it waits, so a job that waits for
  // this thread (a message box it asked for) can end.
  void Join();

 private:
  static DWORD WINAPI Main(void* self);
  HANDLE thread = nullptr;
  std::function<void()> job;
};
