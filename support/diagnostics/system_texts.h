#pragma once
// Texts of Windows error codes and of file versions.
#include "text/ansi_string.h"

// "#<code> <system text>" or "System error #<code>", trimmed.
AnsiString SystemErrorText(int code);
// "a.b.c.d" of the file's version resource, or text starting with "Undefined".
// A null file means the running executable.
AnsiString FileVersionText(const char* file);
