#pragma once
// What one kind of database does for cSQLITE3. A backend reports a failure by
// returning false with its text (and, for SQLite, its result code) in the
// status; cSQLITE3 alone decides whether that raises the error flag or throws.
#include "text/ansi_string.h"

// The part of a connection's state a backend writes.
struct sDBSTATUS {
  int lastResult = 0;
  AnsiString errorText;
};

// A value to bind: an integer, a floating-point number or text of a length
// (a negative length runs to the text's NUL).
struct sDBVALUE {
  enum eKIND { kInt, kDouble, kText } kind = kInt;
  int integer = 0;
  double real = 0;
  const char* text = nullptr;
  int length = -1;
};

// A query of the database's own catalog and the column that holds the names
// (null: the first column).
struct sNAMEQUERY {
  AnsiString sql;
  const char* column = nullptr;
};

class iDBBACKEND {
 public:
  using ExecCallback = int (*)(void* argument, int columns, char** values, char** names);

  virtual ~iDBBACKEND() = default;

  // Ends the current statement, the first half of preparing the next.
  virtual bool closeStatement(sDBSTATUS& status) = 0;
  // Compiles the next statement. Null when it succeeded; else how the
  // failure's text is joined to the operation's name.
  virtual const char* prepare(const char* sql, int commandTimeout, sDBSTATUS& status) = 0;
  // By name (number unused) or by position from 1 (name null).
  virtual bool bind(const AnsiString* name, int number, const sDBVALUE& value, sDBSTATUS& status) = 0;
  virtual bool stepDo(sDBSTATUS& status) = 0;
  // 1 on a row, 0 at the end, -1 on failure.
  virtual int stepQuery(sDBSTATUS& status) = 0;
  // The current row's text of a column, by name or (name null) by index from 0;
  // empty where there is no such column or row.
  virtual bool columnText(const AnsiString* name, int index, AnsiString& text, sDBSTATUS& status) = 0;
  virtual bool finalize(sDBSTATUS& status) = 0;
  virtual bool reset(sDBSTATUS& status) = 0;
  virtual bool exec(const char* sql, ExecCallback callback, void* argument, int commandTimeout, sDBSTATUS& status) = 0;
  virtual bool begin(sDBSTATUS& status) = 0;
  virtual bool commit(sDBSTATUS& status) = 0;
  virtual bool rollback(sDBSTATUS& status) = 0;

  virtual sNAMEQUERY tablesQuery() const = 0;
  virtual sNAMEQUERY fieldsQuery(const AnsiString& table) const = 0;
  virtual sNAMEQUERY indexesQuery(const AnsiString& table) const = 0;
};
