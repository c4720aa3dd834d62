#pragma once
// One database connection with at most one current statement: a SQLite file
// (the suite's internal database) or, by descriptor, an ADO connection.
// Failures return false with errorText, or throw Exception when asked.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ado/ado.h"
#include "storage/db_connection.h"
#include "support/ansi_string.h"
#include "support/no_case_compare.h"

struct sqlite3;
struct sqlite3_stmt;

class cSQLITE3 {
 public:
  using ExecCallback = int (*)(void* argument, int columns, char** values, char** names);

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
  // SQLite connections opened by this process, for the figures.
  static long connectionsOpened;

  bool inTransaction = false;
  bool errorFlag = false;
  int commandTimeout = 0;
  AnsiString name;
  DWORD startTick = 0;
  bool autoConvert = true;
  bool throwOnError = false;
  int lastResult = 0;
  AnsiString errorText;

 private:
  bool connected() const { return db || ado; }
  bool notInitialized(const char* operation);
  bool failSqlite(const char* operation, const char* joint = ": ", bool flag = true);
  bool failWith(const char* operation, const char* joint, bool flag);
  void reportElapsed();
  bool runSql(const char* operation, const char* sql, bool flag);
  bool bindText(int number, const char* text, int length);
  bool bindAdo(const AnsiString* name, int number, const AdoValue& value);
  template <typename T>
  bool bindByName(const AnsiString& parameter, const T& value);
  bool collectNames(const AnsiString& sql, const char* column, NoCaseNameSet& names);
  bool adoOperation(const char* operation, const char* joint, bool flag, const std::function<void()>& body);

  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  int columnCount = 0;
  std::unique_ptr<iADOCONNECTION> ado;
  std::unique_ptr<iADOQUERY> adoQuery;
  bool adoRowsOpen = false;
  // The ":name" placeholders of the current ADO statement in order ("" for "?");
  // ADODB itself knows positions only.
  std::vector<AnsiString> adoParameters;
};

// The SQL text as ADODB takes it: every ":name" outside quotes becomes "?",
// and names receives each placeholder's name in order ("" for a "?").
AnsiString PositionalSql(const AnsiString& sql, std::vector<AnsiString>& names);

// Opens a SQLite file with the suite's location checks and WAL mode; null
// with the reason in error when it cannot.
sqlite3* openDatabase(const AnsiString& file, bool readOnly, AnsiString& error);
