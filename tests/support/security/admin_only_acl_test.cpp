// Whether what the administrator's process would run can be changed by anyone
// else, decided from the owner and access list Windows keeps. Wine keeps no
// list a program sets and makes one up from the Unix mode, so the lists a
// store's PC really has are fed to the decision as SDDL through the system
// call table; links are Unix symbolic links, as Wine shows a user's junction.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include "platform/system_calls.h"
#include "support/security/admin_only_acl.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// An account of this computer that is no administrator, and one that is.
const wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1002";
const wchar_t kOtherAdmin[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

// Every file and folder reads as the descriptor the SDDL text gives.
void FeedDescriptor(cSYSCALLSOVERRIDE& o, const std::wstring& sddl) {
  o.calls.fileSecurity = [sddl](HANDLE, PSID* owner, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor) -> DWORD {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor, nullptr))
      return GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    *dacl = nullptr;
    GetSecurityDescriptorOwner(*descriptor, owner, &defaulted);
    GetSecurityDescriptorDacl(*descriptor, &present, dacl, &defaulted);
    if (!present) *dacl = nullptr;
    return ERROR_SUCCESS;
  };
}

const char* StateName(eADMINONLY state) {
  switch (state) {
    case eADMINONLY::kYes: return "admin-only";
    case eADMINONLY::kChangeable: return "changeable";
    case eADMINONLY::kNoPermissions: return "no permissions";
    case eADMINONLY::kLink: return "link";
    case eADMINONLY::kUnreadable: return "unreadable";
  }
  return "?";
}

}  // namespace

// What a runtime folder found at C:\php8 is, for each way a store's PC may
// have come by it. A changeable one is what the tool may make admin-only (and
// then compare with the archive), one on FAT32 it cannot protect at all.
TEST(AdminOnlyAcl, TheDescriptorsOfAStoresPcDecide) {
  TempDir dir;
  const AnsiString folder = dir / "php8";
  ASSERT_TRUE(CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr));
  struct Case {
    const char* name;
    std::wstring sddl;
    bool fat32;
    eADMINONLY state;
    const char* text;  // what follows the path; "" when nothing is said
  };
  const std::wstring user = kUser, otherAdmin = kOtherAdmin;
  const Case cases[] = {
      // Vista and later: C:\'s list lets Authenticated Users modify what is made below it.
      {"a plain unpack under C:\\ (Vista and later)",
       L"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)(A;OICIID;0x1301bf;;;AU)", false,
       eADMINONLY::kChangeable,
       " can be changed by users who are not administrators (NT AUTHORITY\\Authenticated Users: write, append, "
       "attributes, delete)"},
      // XP: the Users may make folders and files in C:\ and in every folder made below it.
      {"a plain unpack under C:\\ (XP)",
       L"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)"
       L"(A;CIID;0x4;;;BU)(A;CIID;0x2;;;BU)",
       false, eADMINONLY::kChangeable,
       " can be changed by users who are not administrators (BUILTIN\\Users: append; BUILTIN\\Users: write)"},
      {"the tool's own list", L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", false,
       eADMINONLY::kYes, ""},
      // On XP an administrator's account, not the group, owns what it makes.
      {"owned by another administrator's account",
       L"O:" + otherAdmin + L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", false, eADMINONLY::kYes,
       ""},
      {"a user's own folder",
       L"O:" + user + L"D:(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false,
       eADMINONLY::kChangeable,
       " can be changed by users who are not administrators (S-1-5-21-1004336348-1177238915-682003330-1002: owner; "
       "S-1-5-21-1004336348-1177238915-682003330-1002: write, append, attributes, delete, delete children, change "
       "permissions, take ownership)"},
      // FAT32 keeps no owner and no list: everyone may do everything.
      {"a drive with no permissions (FAT32)", L"", true, eADMINONLY::kNoPermissions, ""},
  };
  for (const Case& c : cases) {
    cSYSCALLSOVERRIDE o;
    FeedDescriptor(o, c.sddl);
    o.calls.isAdministratorAccount = [&](PSID sid) {
      cLOCALMEMORY<LPWSTR> text;
      return ConvertSidToStringSidW(sid, &text.value) && std::wstring(text.value) == otherAdmin;
    };
    if (c.fat32) {
      o.calls.volumeInformation = [](const std::wstring&, DWORD& flags, std::wstring& name) {
        flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
        name = L"FAT32";
        return true;
      };
    }
    AnsiString problem;
    const eADMINONLY state = AdminOnlyState(AnsiToWide(folder), problem);
    EXPECT_STREQ(StateName(state), StateName(c.state)) << c.name;
    if (c.fat32) EXPECT_EQ(problem, "C:\\ keeps no permissions (FAT32)") << c.name;
    else if (*c.text) EXPECT_EQ(problem, folder + c.text) << c.name;
    else EXPECT_EQ(problem, "") << c.name;
  }
}

// A runtime is the administrators' only when everything in it is: one file
// that users may change, or a link among its folders, is found however deep.
TEST(AdminOnlyAcl, ATreeIsCheckedEntryByEntryAndNoLinkIsFollowed) {
  TempDir dir;
  const AnsiString php = dir / "php8", victim = dir / "victim";
  for (const AnsiString& folder : {php, php + "\\ext", victim})
    ASSERT_TRUE(CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr));
  WriteFileBytes(php + "\\php.exe", "MZ");
  WriteFileBytes(php + "\\ext\\php_curl.dll", "MZ");
  AnsiString problem;
  ASSERT_EQ(AdminOnlyTreeState(AnsiToWide(php), problem), eADMINONLY::kYes) << problem;

  ASSERT_TRUE(LetEveryoneChange(php + "\\ext\\php_curl.dll"));
  EXPECT_EQ(AdminOnlyTreeState(AnsiToWide(php), problem), eADMINONLY::kChangeable);
  EXPECT_EQ(problem.rfind(php + "\\ext\\php_curl.dll can be changed by users who are not administrators (", 0), 0u)
      << problem;
  // The folder alone is still the administrators'.
  EXPECT_EQ(AdminOnlyState(AnsiToWide(php), problem), eADMINONLY::kYes) << problem;
  RemoveTree(AnsiToWide(php + "\\ext"));

  if (UnixPath(victim).empty()) GTEST_SKIP() << "links are made as Wine's Unix links";
  // A link inside the runtime, and the runtime's folder itself a link.
  ASSERT_TRUE(MakeUnixLink(victim, php + "\\ext"));
  EXPECT_EQ(AdminOnlyTreeState(AnsiToWide(php), problem), eADMINONLY::kLink);
  EXPECT_EQ(problem, php + "\\ext is a link (junction, symbolic link or mount point)");
  const AnsiString linked = dir / "php8-link";
  ASSERT_TRUE(MakeUnixLink(php, linked));
  EXPECT_EQ(AdminOnlyTreeState(AnsiToWide(linked), problem), eADMINONLY::kLink);
  EXPECT_EQ(AdminOnlyState(AnsiToWide(linked), problem), eADMINONLY::kLink);
  EXPECT_EQ(problem, linked + " is a link (junction, symbolic link or mount point)");
}
