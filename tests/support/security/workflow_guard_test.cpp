// One workflow at a time on a computer: the guard between runs of the tool.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/system_calls.h"
#include "support/security/admin_only_acl.h"
#include "support/security/workflow_guard.h"
#include "text/text_convert.h"

namespace {
// A guard of the tests' own, so that the real tool run by other tests meanwhile is never met.
// Each test has one of its own: a guard that the first leaks on purpose
// lives as long as the test program.
struct OwnGuardName {
  cSYSCALLSOVERRIDE name;
  explicit OwnGuardName(const wchar_t* test = L"support-tests") {
    name.calls.workflowGuardName = std::wstring(L"RondexInstall.Workflow.") + test;
  }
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

namespace {

// The guard's list as SDDL: owner and access list.
std::string GuardSddl(const wchar_t* name) {
  HANDLE h = OpenMutexW(READ_CONTROL, FALSE, name);
  if (!h) return "";
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::string text;
  if (GetSecurityInfo(h, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &sd) == ERROR_SUCCESS) {
    LPWSTR s = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1,
                                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &s,
                                                             nullptr)) {
      text = WideToAnsi(s);
      LocalFree(s);
    }
    LocalFree(sd);
  }
  CloseHandle(h);
  return text;
}

// A mutex another process made under the guard's name first, with the list given.
struct Squatter {
  HANDLE h = nullptr;
  explicit Squatter(const wchar_t* sddl) {
    cSDDLDESCRIPTOR sd(sddl);
    h = CreateMutexW(sd.Attributes(), FALSE, L"Global\\RondexInstall.Workflow.lists");
  }
  ~Squatter() { CloseHandle(h); }
};

}  // namespace

// Who may hold the guard. Wine enforces no object's list and has no private
// namespaces: what Windows would answer an ordinary user's process, and a
// Windows with namespaces, come through the system-call table; a name made
// first by another is a real mutex whose list Wine keeps.
TEST(WorkflowGuard, OnlyTheAdministratorsCanMakeOrHoldIt) {
  OwnGuardName own(L"lists");
  const wchar_t* const global = L"Global\\RondexInstall.Workflow.lists";
  {
    // No private namespaces (XP, Wine): the guard is made in Global\ with the
    // administrators' list, so that no user can open it to wait on it and hold it.
    cWORKFLOWGUARD guard;
    ASSERT_EQ(guard.Acquire(), eGUARDRESULT::kHeld) << guard.Error();
    EXPECT_NE(guard.Where().find("Global\\RondexInstall.Workflow.lists (this Windows has no private"),
              AnsiString::npos)
        << guard.Where();
    EXPECT_EQ(GuardSddl(global), "O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)");
  }
  const struct {
    const char* name;
    const wchar_t* squatterSddl;  // a name made first by another, with this list; null: none
    bool admin;                   // what Windows says of this process
    DWORD createError;            // CreateMutexW fails so; 0: it does not
    eGUARDRESULT result;
    const char* error;
  } cases[] = {
      {"made first with a list open to everyone", L"D:(A;;GA;;;WD)", true, 0, eGUARDRESULT::kForeign,
       "Everyone: full control)"},
      {"made first by a user, list for the administrators alone", L"O:BUD:P(A;;GA;;;SY)(A;;GA;;;BA)", true, 0,
       eGUARDRESULT::kForeign, ": owner)"},
      {"made first by an earlier tool that let users wait on it", L"O:BAD:(A;;GA;;;BA)(A;;0x00100001;;;AU)", true, 0,
       eGUARDRESULT::kForeign, "Authenticated Users: wait, release)"},
      {"made by a user so that the administrators may not open it", nullptr, true, ERROR_ACCESS_DENIED,
       eGUARDRESULT::kForeign, "was made so that the administrators may not open it"},
      {"opened by an ordinary user", nullptr, false, ERROR_ACCESS_DENIED, eGUARDRESULT::kNotAdmin,
       "Rondex install must run as administrator: "},
      {"made by an ordinary user, who may not give it the administrators as owner", nullptr, false,
       ERROR_INVALID_OWNER, eGUARDRESULT::kNotAdmin, "Rondex install must run as administrator: "},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Squatter> squatter = c.squatterSddl ? std::make_unique<Squatter>(c.squatterSddl) : nullptr;
    cSYSCALLSOVERRIDE windows;
    windows.calls.isAdmin = [&] { return c.admin; };
    if (c.createError)
      windows.calls.guard.createMutex = [&](SECURITY_ATTRIBUTES*, const wchar_t*) {
        SetLastError(c.createError);
        return static_cast<HANDLE>(nullptr);
      };
    cWORKFLOWGUARD guard;
    EXPECT_EQ(guard.Acquire(), c.result) << c.name << ": " << guard.Error();
    EXPECT_FALSE(guard.Held()) << c.name;
    EXPECT_NE(guard.Error().find(c.error), AnsiString::npos) << c.name << ": " << guard.Error();
  }
}

// On Vista and later the guard lives in the administrators' private
// namespace, given their list; there a name is never checked for its maker
// (nobody else can make one), and a namespace that cannot be had is never
// traded for Global\.
TEST(WorkflowGuard, WherePrivateNamespacesExistTheGuardLivesInOne) {
  OwnGuardName own;
  const struct {
    const char* name;
    DWORD namespaceError;  // 0: the namespace opens
    bool admin;
    eGUARDRESULT result;
    const char* text;  // in Where() when held, else in Error()
  } cases[] = {
      {"an administrator", 0, true, eGUARDRESULT::kHeld,
       "in the administrators' private namespace (RondexInstall\\RondexInstall.Workflow.support-tests)"},
      {"an ordinary user", ERROR_ACCESS_DENIED, false, eGUARDRESULT::kNotAdmin,
       "Rondex install must run as administrator: "},
      {"a namespace that fails otherwise", ERROR_NOT_ENOUGH_MEMORY, true, eGUARDRESULT::kFailed,
       "The workflow guard cannot be had: "},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> mutexes;
    std::string namespaceList;
    int open = 0;
    cSYSCALLSOVERRIDE windows;
    windows.calls.isAdmin = [&] { return c.admin; };
    windows.calls.guard.openNamespace = [&](const wchar_t* alias, SECURITY_ATTRIBUTES* sa, DWORD& error) {
      EXPECT_STREQ(alias, L"RondexInstall");
      LPWSTR s = nullptr;
      if (sa && ConvertSecurityDescriptorToStringSecurityDescriptorW(sa->lpSecurityDescriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &s, nullptr)) {
        namespaceList = WideToAnsi(s);
        LocalFree(s);
      }
      error = c.namespaceError;
      if (error) return static_cast<HANDLE>(nullptr);
      ++open;
      return CreateEventW(nullptr, TRUE, FALSE, nullptr);  // stands for the namespace's handle
    };
    windows.calls.guard.closeNamespace = [&](HANDLE ns) {
      --open;
      CloseHandle(ns);
    };
    // A name inside the stand-in namespace is made as a plain mutex of this process.
    windows.calls.guard.createMutex = [&](SECURITY_ATTRIBUTES* sa, const wchar_t* name) {
      mutexes.push_back(name);
      SetLastError(ERROR_ALREADY_EXISTS);  // even so, nothing is asked of its maker
      return CreateMutexW(sa, FALSE, nullptr);
    };
    {
      cWORKFLOWGUARD guard;
      EXPECT_EQ(guard.Acquire(), c.result) << c.name << ": " << guard.Error();
      const AnsiString& said = c.result == eGUARDRESULT::kHeld ? guard.Where() : guard.Error();
      EXPECT_NE(said.find(c.text), AnsiString::npos) << c.name << ": " << said;
      EXPECT_EQ(namespaceList, "D:P(A;;GA;;;SY)(A;;GA;;;BA)") << c.name;
      if (c.namespaceError) EXPECT_TRUE(mutexes.empty()) << c.name;
      else EXPECT_EQ(mutexes, std::vector<std::wstring>{L"RondexInstall\\RondexInstall.Workflow.support-tests"});
    }
    EXPECT_EQ(open, 0) << c.name;  // the namespace's handle went with the guard
  }
}
