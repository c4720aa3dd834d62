#pragma once
// The full path of the running executable, in code page 1253, however long.
#include "text/ansi_string.h"

AnsiString RunningExePath();
