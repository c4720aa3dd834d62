// One workflow at a time on a computer: the guard between runs of the tool.
#include <gtest/gtest.h>

#include <thread>

#include "platform/system_calls.h"
#include "support/security/workflow_guard.h"

namespace {
// A guard of the tests' own, so that the real tool run by other tests meanwhile is never met.
struct OwnGuardName {
  cSYSCALLSOVERRIDE name;
  OwnGuardName() { name.calls.workflowGuardName = L"Global\\RondexInstall.Workflow.support-tests"; }
};

// Takes a guard on a thread of its own, which keeps it until told or ends without letting go.
eGUARDRESULT OnOtherThread(bool letGo, bool* abandoned = nullptr) {
  eGUARDRESULT result = eGUARDRESULT::kFailed;
  std::thread other([&] {
    cWORKFLOWGUARD guard;
    result = guard.Acquire();
    if (abandoned) *abandoned = guard.Abandoned();
    if (!letGo && guard.Held()) {
      // A run that dies holding the guard: its thread ends without a release.
      cWORKFLOWGUARD* leaked = new cWORKFLOWGUARD;
      leaked->Acquire();
    }
  });
  other.join();
  return result;
}
}  // namespace

TEST(WorkflowGuard, ASecondRunIsBusyUntilTheFirstLetsGoAndADeadOneCountsAsFree) {
  OwnGuardName own;
  {
    cWORKFLOWGUARD first;
    ASSERT_EQ(first.Acquire(), eGUARDRESULT::kHeld);
    EXPECT_FALSE(first.Abandoned());
    EXPECT_EQ(OnOtherThread(true), eGUARDRESULT::kBusy);
    first.Release();
    EXPECT_EQ(OnOtherThread(true), eGUARDRESULT::kHeld);
  }
  // A thread that ended holding it: the next run takes it and learns so.
  EXPECT_EQ(OnOtherThread(false), eGUARDRESULT::kHeld);
  cWORKFLOWGUARD next;
  EXPECT_EQ(next.Acquire(), eGUARDRESULT::kHeld);
  EXPECT_TRUE(next.Abandoned());
  next.Release();
  bool abandoned = true;
  EXPECT_EQ(OnOtherThread(true, &abandoned), eGUARDRESULT::kHeld);
  EXPECT_FALSE(abandoned);
}
