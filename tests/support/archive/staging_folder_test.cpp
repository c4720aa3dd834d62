// The staging folder of an unpacking: one of its own per run, and only
// folders of runs that died are cleared away.
#include <gtest/gtest.h>

#include <functional>

#include "support/security/admin_only_acl.h"
#include "support/archive/staging_folder.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

const wchar_t kName[] = L"~php8.rondex-unpack";

HANDLE HoldFolder(const std::wstring& folder) {
  return CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

TEST(StagingFolder, EachRunHasItsOwnAndOnlyFoldersOfDeadRunsAreCleared) {
  TempDir dir;
  const std::wstring target = AnsiToWide(dir.path());
  const std::wstring container = target + L"\\" + kName;
  std::vector<HANDLE> handles;
  struct Case {
    const char* name;
    std::wstring entry;                             // in the container, beside the new run's folder
    std::function<void(const std::wstring&)> hold;  // a living run holds it, or none
    bool removed;
  };
  const auto held = [&](const std::wstring& folder) { handles.push_back(HoldFolder(folder)); };
  ASSERT_TRUE(CreateDirectoryW(container.c_str(), nullptr));
  const Case cases[] = {
      {"a dead run's", container + L"\\1a2b-1", nullptr, true},
      {"a living run's, held open", container + L"\\3c4d-1", held, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CreateDirectoryW(c.entry.c_str(), nullptr)) << c.name;
    WriteFileBytes(WideToAnsi(c.entry + L"\\php.exe"), "half");
    SetFileAttributesW((c.entry + L"\\php.exe").c_str(), FILE_ATTRIBUTE_READONLY);
    if (c.hold) c.hold(c.entry);
  }
  // What an older version left beside the container is not its to clear.
  const AnsiString older = WideToAnsi(target + L"\\" + kName + L".5e6f-1");
  ASSERT_TRUE(CreateDirectoryW(AnsiToWide(older).c_str(), nullptr));
  DWORD error = 0;
  {
    cSTAGINGFOLDER first(target, kName), second(target, kName);
    ASSERT_TRUE(first.Create(error)) << error;
    // The second run starts while the first is unpacking, and leaves it be.
    WriteFileBytes(WideToAnsi(first.Path() + L"\\php.exe"), "first");
    ASSERT_TRUE(second.Create(error)) << error;
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(ReadFileBytes(WideToAnsi(first.Path() + L"\\php.exe")), "first");
    for (const Case& c : cases) EXPECT_EQ(PathExists(WideToAnsi(c.entry)), !c.removed) << c.name;
    ASSERT_TRUE(first.Commit(error)) << error;
    EXPECT_EQ(ReadFileBytes(dir / "php.exe"), "first");
  }
  for (HANDLE h : handles) CloseHandle(h);
  // Each run's folder went with it; the living run's stays for that run.
  for (const Case& c : cases) EXPECT_EQ(PathExists(WideToAnsi(c.entry)), !c.removed) << c.name;
  EXPECT_TRUE(PathExists(older));
  WIN32_FIND_DATAW found;
  int inContainer = 0;
  HANDLE h = FindFirstFileW((container + L"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do inContainer += found.cFileName[0] != L'.';
    while (FindNextFileW(h, &found));
    FindClose(h);
  }
  EXPECT_EQ(inContainer, 1);
}

// Every user may make folders and links in C:\: what one made there, named
// like the staging folder, or in its place, is neither used nor cleared, and
// nothing a link leads to is removed.
TEST(StagingFolder, NothingAUserMadeIsUsedOrClearedAndNoLinkIsFollowed) {
  struct Case {
    const char* name;
    std::function<void(const AnsiString& container, const AnsiString& victim)> make;
    const char* problem;  // after the container's path; "" when the run goes on
  };
  const Case cases[] = {
      {"a user's folder named like an older run's, a link in it",
       [](const AnsiString& container, const AnsiString& victim) {
         const AnsiString lookalike = container + ".dead-1";
         ASSERT_TRUE(CreateDirectoryW(AnsiToWide(lookalike).c_str(), nullptr));
         ASSERT_TRUE(MakeUnixLink(victim, lookalike + "\\sub"));
       },
       ""},
      {"a link in place of the container",
       [](const AnsiString& container, const AnsiString& victim) { ASSERT_TRUE(MakeUnixLink(victim, container)); },
       " is a link (junction, symbolic link or mount point): it is not used"},
      {"a container a user made, a link in a dead run's folder in it",
       [](const AnsiString& container, const AnsiString& victim) {
         ASSERT_TRUE(CreateDirectoryW(AnsiToWide(container).c_str(), nullptr));
         ASSERT_TRUE(LetEveryoneChange(container));
         ASSERT_TRUE(CreateDirectoryW(AnsiToWide(container + "\\dead-1").c_str(), nullptr));
         ASSERT_TRUE(MakeUnixLink(victim, container + "\\dead-1\\sub"));
       },
       " can be changed by users who are not administrators ("},
      {"a link among what a dead run left in the tool's own container",
       [](const AnsiString& container, const AnsiString& victim) {
         ASSERT_TRUE(CreateDirectoryW(AnsiToWide(container).c_str(), nullptr));
         ASSERT_TRUE(CreateDirectoryW(AnsiToWide(container + "\\dead-1").c_str(), nullptr));
         ASSERT_TRUE(MakeUnixLink(victim, container + "\\dead-1\\sub"));
       },
       ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const AnsiString target = dir / "c", victim = dir / "victim";
    for (const AnsiString& folder : {target, victim, victim + "\\deep"})
      ASSERT_TRUE(CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr));
    WriteFileBytes(victim + "\\own.txt", "the victim's");
    WriteFileBytes(victim + "\\deep\\more.txt", "more");
    if (UnixPath(victim).empty()) GTEST_SKIP() << "links are made as Wine's Unix links";
    const AnsiString container = target + "\\" + WideToAnsi(kName);
    c.make(container, victim);
    DWORD error = 0;
    AnsiString problem;
    {
      cSTAGINGFOLDER staging(AnsiToWide(target), kName);
      const bool created = staging.Create(error, &problem);
      EXPECT_EQ(created, !*c.problem) << c.name << ": " << problem;
      if (*c.problem) {
        EXPECT_EQ(problem.rfind(container + c.problem, 0), 0u) << c.name << ": " << problem;
      }
    }
    EXPECT_EQ(ListFiles(victim), std::vector<AnsiString>{"own.txt"}) << c.name;
    EXPECT_EQ(ReadFileBytes(victim + "\\own.txt"), "the victim's") << c.name;
    EXPECT_EQ(ReadFileBytes(victim + "\\deep\\more.txt"), "more") << c.name;
    RemoveTree(AnsiToWide(target));
  }
}

// The staging folder is made where every user may change what is made below
// (a drive's root), and becomes C:\php8 by a move, which keeps its list: it
// and what is unpacked into it can be changed by the administrators only.
// Windows keeps the list as made, "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)
// (A;OICI;0x1200a9;;;BU)", and what is made inside inherits it. Wine keeps
// only the Unix mode the list maps to, 700: SYSTEM and the owner (the current
// user) full control and no entry for Everyone, where a folder made without
// the list has mode 755 and Everyone may read; it inherits nothing, so what
// is made inside has the mode of the umask (755 here), and only Windows shows
// that an unpacked item cannot be changed where its parent could.
TEST(StagingFolder, OnlyAdministratorsCanChangeItAndWhatIsUnpackedIntoIt) {
  TempDir dir;
  ASSERT_TRUE(LetEveryoneChange(dir.path()));
  const std::wstring target = AnsiToWide(dir.path());
  DWORD error = 0;
  cSTAGINGFOLDER staging(target, kName);
  ASSERT_TRUE(staging.Create(error)) << error;
  const std::string list = DaclText(WideToAnsi(staging.Path()));
  ASSERT_NE(list, "");
  EXPECT_EQ(list.find(";;;WD)"), std::string::npos) << list;
  EXPECT_EQ(list.find(";;;AU)"), std::string::npos) << list;
  ASSERT_TRUE(CreateDirectoryW((staging.Path() + L"\\php8").c_str(), nullptr));
  WriteFileBytes(WideToAnsi(staging.Path() + L"\\php8\\php.exe"), "MZ");
  ASSERT_TRUE(staging.Commit(error)) << error;
  for (const AnsiString& path : {dir / "php8", dir / "php8\\php.exe"}) {
    AnsiString problem;
    EXPECT_TRUE(OnlyAdministratorsCanChange(AnsiToWide(path), problem)) << problem;
  }
}

// What appears in the target while the work is assembled (a user may make
// folders, files and junctions in C:\) is never replaced, merged into or
// followed: nothing is moved, and the name is said.
TEST(StagingFolder, ANameThatAppearedInTheTargetIsLeftAsItIsAndNothingIsMoved) {
  struct Case {
    const char* name;
    const char* appeared;  // in the target, before the commit
    bool link;             // a link to the victim folder, else a folder of its own with one file
  };
  const Case cases[] = {
      {"the runtime's folder, as a folder", "php8", false},
      {"the runtime's folder, as a link to another folder", "php8", true},
      {"a name the archive adds beside the runtime", "extras", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const AnsiString target = dir / "c", victim = dir / "victim";
    for (const AnsiString& folder : {target, victim}) ASSERT_TRUE(CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr));
    WriteFileBytes(victim + "\\own.txt", "the victim's");
    DWORD error = 0;
    cSTAGINGFOLDER staging(AnsiToWide(target), kName);
    ASSERT_TRUE(staging.Create(error)) << error;
    const AnsiString staged = WideToAnsi(staging.Path());
    for (const AnsiString& folder : {staged + "\\php8", staged + "\\extras"})
      ASSERT_TRUE(CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr));
    WriteFileBytes(staged + "\\php8\\php.exe", "MZ");
    WriteFileBytes(staged + "\\php8\\own.txt", "the archive's");
    WriteFileBytes(staged + "\\extras\\readme.txt", "extras");
    const AnsiString there = target + "\\" + c.appeared;
    if (c.link) {
      if (UnixPath(victim).empty()) continue;
      ASSERT_TRUE(MakeUnixLink(victim, there)) << c.name;
    } else {
      ASSERT_TRUE(CreateDirectoryW(AnsiToWide(there).c_str(), nullptr)) << c.name;
      WriteFileBytes(there + "\\own.txt", "the victim's");
    }
    std::wstring clash;
    EXPECT_FALSE(staging.Commit(error, &clash)) << c.name;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << c.name;
    EXPECT_EQ(WideToAnsi(clash), c.appeared) << c.name;
    const AnsiString untouched = c.link ? victim : there;
    EXPECT_EQ(ListFiles(untouched), std::vector<AnsiString>{"own.txt"}) << c.name;
    EXPECT_EQ(ReadFileBytes(untouched + "\\own.txt"), "the victim's") << c.name;
    // Nothing of the work went in, not even the names that were free.
    for (const char* name : {"php8", "extras"}) {
      if (std::string(name) == c.appeared) continue;
      EXPECT_FALSE(PathExists(target + "\\" + name)) << c.name << ": " << name;
    }
    EXPECT_TRUE(PathExists(staged + "\\php8\\php.exe")) << c.name;
    if (c.link) RemoveUnixLink(there);
  }
}
