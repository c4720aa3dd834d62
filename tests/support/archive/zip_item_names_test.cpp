// What an archive item may be called on the disk: cleaned to a relative path,
// and refused where Windows would write it under another name or to a device.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/archive/zip_item_names.h"
#include "text/text_convert.h"

TEST(ZipNames, DrivesLeadingSeparatorsAndParentStepsGo) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"php8/php.exe", L"php8/php.exe"},
      {L"../x", L"x"},
      {L"..\\x", L"x"},
      {L"php8/../../x", L"x"},
      {L"a/..\\b/../c", L"c"},
      {L"C:\\x", L"x"},
      {L"c:/d:/x", L"x"},
      {L"/x", L"x"},
      {L"\\\\server\\share\\x", L"server\\share\\x"},
      {L"../../..", L""},
      {L"..", L""},
      {L"a/..", L""},
      {L"C:", L""},
      {L"/..\\C:\\../x", L"x"},
      {L"a..b/c", L"a..b/c"},
  };
  for (const auto& [stored, clean] : cases) EXPECT_EQ(CleanZipItemName(stored), clean) << WideToUtf8(stored);
}

TEST(ZipNames, PathsWindowsWouldNotWriteAsNamedAreRefused) {
  const std::wstring longest(255, L'n'), tooLong(256, L'n');
  const std::pair<std::wstring, bool> cases[] = {
      // Devices, as file and as folder, any case, with and without an extension.
      {L"php8/COM1", false},
      {L"php8/ext/com1.txt", false},
      {L"php8/LPT9/x", false},
      {L"php8/Nul", false},
      {L"php8/aux.tar.gz", false},
      {L"php8/con .txt", false},
      {L"prn/x", false},
      {L"php8/CONIN$", false},
      {L"php8/COM\u00B9", false},
      {L"php8/lpt0.dll", false},
      // Names Windows changes: dots only, trailing dot or blank; streams, wildcards, control characters.
      {L"...", false},
      {L"php8/..../x", false},
      {L"a./b", false},
      {L"b /c", false},
      {L"php8/x.", false},
      {L"php8/a:b", false},
      {L"php8/a*b", false},
      {L"php8/a?b", false},
      {L"php8/a\tb", false},
      {L"php8/" + tooLong, false},
      {L"", false},
      {L"/", false},
      // Names that only look alike.
      {L"php8/COM10", true},
      {L"php8/com", true},
      {L"php8/console.txt", true},
      {L"php8/LPT", true},
      {L"php8/.htaccess", true},
      {L"a..b/c", true},
      {L"php8/nul2.txt", true},
      {L"php8/" + longest, true},
  };
  for (const auto& [path, safe] : cases) {
    std::vector<std::wstring> parts;
    EXPECT_EQ(SplitSafeZipPath(path, parts), safe) << WideToUtf8(path);
  }
  std::vector<std::wstring> parts;
  ASSERT_TRUE(SplitSafeZipPath(L"php8//ext\\x.dll", parts));
  EXPECT_EQ(parts, (std::vector<std::wstring>{L"php8", L"ext", L"x.dll"}));
}
