#pragma once
// The suite's internal database: a SQLite file.
#include "storage/db_backend.h"

struct sqlite3;
struct sqlite3_stmt;

class cSQLITEBACKEND : public iDBBACKEND {
 public:
  // Takes the connection over: it is closed when the backend goes.
  explicit cSQLITEBACKEND(sqlite3* db) : db(db) {}
  ~cSQLITEBACKEND() override;
  cSQLITEBACKEND(const cSQLITEBACKEND&) = delete;
  cSQLITEBACKEND& operator=(const cSQLITEBACKEND&) = delete;

  // How long a write waits for the other programs sharing the file.
  void setBusyTimeout(int ms);

  bool closeStatement(sDBSTATUS& status) override;
  const char* prepare(const char* sql, int commandTimeout, sDBSTATUS& status) override;
  bool bind(const AnsiString* name, int number, const sDBVALUE& value, sDBSTATUS& status) override;
  bool stepDo(sDBSTATUS& status) override;
  int stepQuery(sDBSTATUS& status) override;
  bool columnText(const AnsiString* name, int index, AnsiString& text, sDBSTATUS& status) override;
  bool finalize(sDBSTATUS& status) override;
  bool reset(sDBSTATUS& status) override;
  bool exec(const char* sql, ExecCallback callback, void* argument, int commandTimeout, sDBSTATUS& status) override;
  bool begin(sDBSTATUS& status) override;
  bool commit(sDBSTATUS& status) override;
  bool rollback(sDBSTATUS& status) override;
  sNAMEQUERY tablesQuery() const override;
  sNAMEQUERY fieldsQuery(const AnsiString& table) const override;
  sNAMEQUERY indexesQuery(const AnsiString& table) const override;

  // SQLite files opened by this process, for the figures.
  static long filesOpened;

 private:
  bool fail(sDBSTATUS& status);
  bool run(const char* sql, sDBSTATUS& status);

  sqlite3* db;
  sqlite3_stmt* stmt = nullptr;
  int columnCount = 0;
};

// Opens a SQLite file with the suite's location checks and WAL mode; null
// with the reason in error when it cannot.
sqlite3* openDatabase(const AnsiString& file, bool readOnly, AnsiString& error);
