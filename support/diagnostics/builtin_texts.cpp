/*
 * Looks a message up by number in a fixed table; language 0 picks English, any other Greek, and an
 * unknown number gives "Text <number>".
 */
#include "support/diagnostics/builtin_texts.h"

namespace {
struct sBUILTINTEXT {
  int number;
  const char* english;
  const char* greek;
};

const sBUILTINTEXT kTexts[] = {
    {257, "Could not find function _maicomm3(4)", "Δεν μπόρεσα να βρω την συνάρτηση _maicomm3(4)"},
};
}  // namespace

AnsiString BuiltinText(int number, int language) {
  for (const auto& t : kTexts)
    if (t.number == number) return language == 0 ? t.english : t.greek;
  return StrFormat("Text %d", number);
}
