/*
 * Checks how constructing the environment copies dolvaneapi.dll from the program folder into its
 * win32 subfolder, depending on the versions of the two files. Prepared libraries next to the test
 * executable supply versioned and unversioned images. Each case seeds a fresh machine and
 * constructs the environment. It then compares the win32 copy byte for byte and checks that the
 * copy error is logged exactly when no copy exists afterwards.
 */
#include <gtest/gtest.h>

#include "tests/common/env_fixture.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {
std::string Double(const char* name) { return ReadFileBytes(ExeDir() + "\\" + name); }
}  // namespace

TEST(DolvaneCopy, MadeKeptOrReplacedByVersion) {
  const std::string v2 = Double("dolvane_5_0_4_2.dll");
  const std::string v10 = Double("dolvane_5_0_4_10.dll");
  const std::string none = Double("dolvane_noversion.dll");
  ASSERT_FALSE(v2.empty());
  ASSERT_FALSE(v10.empty());
  ASSERT_FALSE(none.empty());
  // Bytes after the image keep the version readable and tell the two files apart.
  const std::string v2Other = v2 + "other copy";

  // Versions are compared as numbers: 10 is newer than 2. A newer or equal copy is kept (v2Other
  // survives), and an older one is replaced. A copy without a version is replaced, while a source
  // without a version leaves the copy alone. With no files at all, no copy is made and the error
  // is logged.
  const struct {
    const char* name;
    std::string source;  // empty: no source library
    std::string copy;    // empty: no copy yet
    std::string after;   // the copy after start-up; empty: none
  } cases[] = {
      {"copy missing", v2, "", v2},           {"copy newer", v2, v10, v10},
      {"copy older", v10, v2, v10},           {"same version", v2, v2Other, v2Other},
      {"copy without version", v2, none, v2}, {"source without version", none, v2, v2},
      {"nothing at all", "", "", ""},
  };
  for (const auto& c : cases) {
    EnvMachine m;
    if (!c.source.empty()) WriteFileBytes(m.programDir() + "\\dolvaneapi.dll", c.source);
    if (!c.copy.empty()) {
      CreateDirectoryW(AnsiToWide(m.programDir() + "\\win32").c_str(), nullptr);
      WriteFileBytes(m.programDir() + "\\win32\\dolvaneapi.dll", c.copy);
    }
    auto env = m.make();
    EXPECT_EQ(ReadFileBytes(m.programDir() + "\\win32\\dolvaneapi.dll"), c.after) << c.name;
    std::string log;
    // Every file in the data folder is read, not only today's logbook, so an error line in any of
    // them counts.
    for (const auto& f : ListFiles(m.dataDir())) log += ReadFileBytes(m.dataDir() + "\\" + f);
    EXPECT_EQ(log.find("CopyFile(dolvaneapi.dll) error") != std::string::npos, c.after.empty()) << c.name << log;
  }
}
