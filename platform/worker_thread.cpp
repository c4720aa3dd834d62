#include "platform/worker_thread.h"
#include "platform/scoped_win.h"

cWORKERTHREAD::~cWORKERTHREAD() { Join(); }

bool cWORKERTHREAD::Start(std::function<void()> work) {
  if (thread) return false;
  job = std::move(work);
  thread = CreateThread(nullptr, 0, Main, this, 0, nullptr);
  return thread != nullptr;
}

bool cWORKERTHREAD::Running() const { return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; }

DWORD WINAPI cWORKERTHREAD::Main(void* self) {
  try {
    static_cast<cWORKERTHREAD*>(self)->job();
  } catch (...) {
    // The job reports its own failures; an escaped exception would end the process.
  }
  return 0;
}

void cWORKERTHREAD::Join() {
  if (!thread) return;
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    // Only what other threads send is answered here; posted messages wait for the loop.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  { cAUTOHANDLE ended(&thread); }
  thread = nullptr;
  job = nullptr;
}
