#pragma once
// The daily SQL log, sql3logYYYYMMDD.txt, shared by the suite's programs and
// serialised by a lock on its first 10 bytes. Nothing is written while no
// folder is set.
#include "text/ansi_string.h"

void SetSqlLogFolder(const AnsiString& folder);
AnsiString SqlLogFolder();
// "<date time> <name> <text>\r\n", in code page 1253.
void writeSqlLog(const AnsiString& name, const AnsiString& text);
