#pragma once
// The suite's built-in message texts by number, in Greek (any language but 0)
// or English (language 0).
#include "text/ansi_string.h"

AnsiString BuiltinText(int number, int language);
