#pragma once
// One database connection with at most one current statement: a SQLite file
// (the suite's internal database) or, by descriptor, an ADO connection, each
// a backend of its own. Failures return false with errorText, or throw
// Exception when asked.
#include <windows.h>

#include <memory>

#include "storage/db_backend.h"
#include "storage/db_connection.h"
#include "support/basics/no_case_compare.h"
#include "text/ansi_string.h"

class cSQLITE3 : public sDBSTATUS {
 public:
  using ExecCallback = iDBBACKEND::ExecCallback;

  cSQLITE3(const char* name, cDBCONNECTION* descriptor, bool throwOnError, bool readOnly);
  ~cSQLITE3();
  cSQLITE3(const cSQLITE3&) = delete;
  cSQLITE3& operator=(const cSQLITE3&) = delete;

  bool prepare(const char* sql);
  bool prepare(const AnsiString& sql) { return prepare(sql.c_str()); }
  bool bind(const AnsiString& parameter, int value);
  bool bind(const AnsiString& parameter, double value);
  bool bind(const AnsiString& parameter, const AnsiString& value);
  bool bind(int number, int value);
  bool bind(int number, double value);
  bool bind(int number, const AnsiString& value);
  bool bind(int number, const char* text, int length);
  bool stepDo();
  bool stepQuery();
  AnsiString getString(const AnsiString& column);
  AnsiString getString(int column);
  AnsiString queryString(const AnsiString& sql);
  bool finalize();
  bool reset();
  bool exec(const char* sql, ExecCallback callback, void* argument);
  bool startTrans();
  bool completeTrans();
  bool abortTrans();
  bool getDatabaseTables(NoCaseNameSet& names);
  bool getTableFields(const AnsiString& table, NoCaseNameSet& names);
  bool getTableIndexes(const AnsiString& table, NoCaseNameSet& names);

  static void setLogFolder(const AnsiString& folder);
  // Attempts at creating the ADO connection; 0 means one, without waiting.
  static int initRepeat;

  bool inTransaction = false;
  bool errorFlag = false;
  int commandTimeout = 0;
  AnsiString name;
  DWORD startTick = 0;
  bool autoConvert = true;
  bool throwOnError = false;
  // lastResult and errorText come with sDBSTATUS.

 private:
  bool notInitialized(const char* operation);
  bool failWith(const char* operation, const char* joint, bool flag);
  void reportElapsed();
  void startTimer();
  bool bindValue(const AnsiString* parameter, int number, const sDBVALUE& value);
  bool bindNumbered(int number, const sDBVALUE& value);
  AnsiString textOf(const AnsiString* column, int index);
  bool collectNames(const sNAMEQUERY& query, NoCaseNameSet& names);

  std::unique_ptr<iDBBACKEND> backend;
};
