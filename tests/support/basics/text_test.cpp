/*
 * Checks the text helpers against fixed tables of inputs and expected results: version comparison,
 * splitting on separator characters, conversions between the single-byte code page, UTF-8 and wide
 * strings, and unified diffs. Each test walks its table and tags a failure with the input, so the
 * broken row can be seen at once. The code-page tests assume code page 1253 is the system code
 * page, and one test checks that on its own so a wrong locale shows up as a failure rather than as
 * tests that pass for no reason.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "support/basics/version_compare.h"
#include "text/ansi_str_split.h"
#include "text/text_convert.h"
#include "text/unified_diff.h"

TEST(CompareVersions, NumericPartByPartOverTheFirstFour) {
  const struct {
    const char *a, *b;
    int result;
  } cases[] = {
      {"5.0.4.10", "5.0.4.9", 1}, {"5.0.4.9", "5.0.4.10", -1}, {"2.0.4.5.7", "2.0.4.5", 0}, {" 2.0.4.5 ", "2.0.4.5", 0},
      {"2_0-4.5", "2.0.4.5", 0},  {"2.0", "2.0.0.0", 0},       {"2.0.x.1", "2.0.0.1", 0},   {"", "0.0.0.1", -1},
      {"Undefined", "0", 0},      {"10", "9.9.9.9", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

// Every separator closes a piece, so a trailing separator leaves a final empty piece. Empty text
// gives no pieces unless the minimum pads the result with empty ones. Any one character of seps
// counts as a separator.
TEST(AnsiStrSplit, EverySeparatorEndsAPiece) {
  const struct {
    const char* text;
    const char* seps;
    int minimum;
    std::vector<AnsiString> pieces;
  } cases[] = {
      {"a,,b", ",", 0, {"a", "", "b"}},
      {"a,", ",", 0, {"a", ""}},
      {",a", ",", 0, {"", "a"}},
      {"", ",", 0, {}},
      {"", ",", 2, {"", ""}},
      {"1.2-3_4", "._-", 0, {"1", "2", "3", "4"}},
      {"1.2", ".", 4, {"1", "2", "", ""}},
  };
  for (const auto& c : cases) {
    cANSISTRSPLIT s(c.text, c.seps, c.minimum);
    ASSERT_EQ(s.count(), static_cast<int>(c.pieces.size())) << c.text;
    for (int i = 0; i < s.count(); ++i) EXPECT_EQ(s[i], c.pieces[static_cast<size_t>(i)]) << c.text;
    // Indexing one past the end, or below zero, gives an empty string instead of failing.
    EXPECT_EQ(s[s.count()], "");
    EXPECT_EQ(s[-1], "");
  }
}

TEST(TextConvert, GreekRoundTripsAndForeignCharactersBecomeQuestionMarks) {
  const AnsiString greek = "\xC1\xF1. \xEA\xE1\xF4\xE1\xF3\xF4\xE7\xEC\xDC\xF4\xF9\xED";  // "Αρ. καταστημάτων"
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(greek)), greek);
  // Each byte of the single-byte code page becomes one wide character, so the lengths match.
  EXPECT_EQ(AnsiToWide(greek).size(), greek.size());
  EXPECT_EQ(WideToAnsi(L"a\u4e2db"), "a?b");
  EXPECT_EQ(AnsiToUtf8(""), "");
}

TEST(TextConvert, ACharacterCodePage1253LacksIsAQuestionMarkNotALookAlike) {
  // Windows would write "e" for "é" and "l" for "ł": a name would change its spelling unseen.
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"Caf\u00E9", "Caf?"},
      {L"\u0141\u00F3d\u017A", "??d?"},
      {L"\u20AC 5", "\x80 5"},
      {L"\u2018x\u2019", "\x91x\x92"},  // both are in the code page
  };
  // All three routes must agree: wide to ANSI directly, through UTF-8, and through the system code
  // page.
  for (const auto& [wide, narrow] : cases) {
    EXPECT_EQ(WideToAnsi(wide), narrow) << narrow;
    EXPECT_EQ(Utf8ToAnsi(WideToUtf8(wide)), narrow) << narrow;
    EXPECT_EQ(WideToSystemAnsi(wide), narrow) << narrow;
  }
}

TEST(TextConvert, TheSystemCodePageIsGreekAsOnAStoresComputer) {
  // The test harness must give Wine the Greek locale, or the system code page paths test nothing.
  EXPECT_EQ(GetACP(), 1253u);
  EXPECT_EQ(SystemAnsiToWide("\xC1"), L"\u0391");
}

TEST(UnifiedDiff, HunksAsDiffUPrintsThem) {
  const auto lines = [](int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
    return text;
  };
  const std::string thirty = lines(1, 30);
  std::string twoChanges = thirty, oneAtTheEnd = thirty, nearTogether = thirty;
  // find("\n5\n") + 1 points at the digit itself. A length of 1 replaces just "5"; for "20" the
  // length is 2.
  twoChanges.replace(twoChanges.find("\n5\n") + 1, 1, "five");
  twoChanges.replace(twoChanges.find("\n20\n") + 1, 2, "twenty");
  nearTogether.replace(nearTogether.find("\n5\n") + 1, 1, "five");
  nearTogether.replace(nearTogether.find("\n10\n") + 1, 2, "ten");
  const struct {
    const char* name;
    std::string before, after, diff;
  } cases[] = {
      {"equal texts", thirty, thirty, ""},
      // What GNU diff -u prints for the same two files.
      {"two changes far apart", thirty, twoChanges,
       "--- a/x\n+++ b/x\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"
       "@@ -17,7 +17,7 @@\n 17\n 18\n 19\n-20\n+twenty\n 21\n 22\n 23\n"},
      {"two changes within six lines share a hunk", thirty, nearTogether,
       "--- a/x\n+++ b/x\n@@ -2,12 +2,12 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n 9\n-10\n+ten\n 11\n 12\n 13\n"},
      {"lines added at the start", lines(1, 2), "0\n" + lines(1, 2), "--- a/x\n+++ b/x\n@@ -1,2 +1,3 @@\n+0\n 1\n 2\n"},
      {"the last line loses its newline", lines(1, 2), "1\n2",
       "--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n 1\n-2\n+2\n\\ No newline at end of file\n"},
      {"a new file", "", "a\n", "--- a/x\n+++ b/x\n@@ -0,0 +1 @@\n+a\n"},
      {"CRLF lines keep their CR", "a\r\nb\r\n", "a\r\nc\r\n", "--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnifiedDiff(c.before, c.after, "a/x", "b/x"), c.diff) << c.name;
}
