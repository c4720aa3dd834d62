#pragma once
// Says which database a cSQLITE3 object talks to.
#include "text/ansi_string.h"

struct sqlite3;

struct cDBCONNECTION {
  static constexpr int kSqlite = 0;
  static constexpr int kAdo = 1;

  cDBCONNECTION() = default;
  // An ADO connection string.
  explicit cDBCONNECTION(const AnsiString& connectionString) : kind(kAdo), name(connectionString) {}

  int kind = kSqlite;
  sqlite3* handle = nullptr;  // an open connection to use instead of the file
  AnsiString name;            // the SQLite file, or the ADO connection string
};
