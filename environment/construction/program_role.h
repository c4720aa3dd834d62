#pragma once
#include "text/ansi_string.h"

// Which program of the suite an executable file name (without folder) is;
// 0 for any name the suite does not know, this installer among them.
int RoleFromExeName(const AnsiString& exeFileName);
