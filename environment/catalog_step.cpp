// The catalog step of loading, and the one-time conversion of an old
// qmmaiex whose S11 still compares with case.
#include <sqlite3.h>

#include <exception>
#include <vector>

#include "environment/idriver_srv.h"
#include "environment/internal_catalog.h"
#include "paramstore/ansi_str_split.h"
#include "storage/sqlite3_db.h"
#include "support/profiler.h"

void cENVIRON::makeInternalDbCatalog() {
  cPROFILER profiler("cENVIRON::makeInternalDbCatalog", 0);
  try {
    cDBCONNECTION& catalog = DbConnections[0];
    AnsiString error;
    if (catalog.kind == cDBCONNECTION::kAdo) {
      CreateInternalDbTables(error);
      return;
    }
    if (catalog.handle) sqlite3_close(catalog.handle);
    catalog.handle = nullptr;
    catalog.name = ClientSaveDir + "\\catalog.db3";
    cSQLITE3::setLogFolder(DataDir);
    if (Role == 6) return;
    if (!CreateInternalDbTables(error)) {
      WriteLog(error);
      return;
    }
    Check_NOCASE_attr();
  } catch (...) {
    // A broken catalog must not keep the program from starting.
  }
}

namespace {

// Runs the statements of the conversion; the first failure is logged and ends it.
struct cCONVERSION {
  cSQLITE3& db;
  bool ok = true;
  bool run(const AnsiString& sql) {
    if (ok && !(db.prepare(sql) && db.stepDo() && db.finalize())) {
      WriteLog(db.errorText);
      ok = false;
    }
    return ok;
  }
};

}  // namespace

void cENVIRON::Check_NOCASE_attr() {
  cSQLITE3 db("cENVIRON::Check_NOCASE_attr", &DbConnections[0], false, false);
  if (!db.prepare("SELECT sql FROM sqlite_master WHERE name = 'qmmaiex' ")) {
    WriteLog(db.errorText);
    return;
  }
  if (!db.stepQuery()) {
    WriteLog("Could not read DDL for qmmaiex");
    return;
  }
  cANSISTRSPLIT tokens(db.getString(0), " ,");
  db.finalize();
  for (int i = 0; i < tokens.count(); ++i)
    if (tokens[i] == "NOCASE") return;
  WriteLog("Will try convert qmmaiex into NOCASE");

  // The indexes are recreated from their own statements once the new table exists.
  std::vector<AnsiString> indexSql;
  if (db.prepare("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'qmmaiex' AND sql IS NOT NULL"))
    while (db.stepQuery()) indexSql.push_back(db.getString(0));
  db.finalize();

  NoCaseNameSet oldColumns;
  db.getTableFields("qmmaiex", oldColumns);
  const sCATALOGTABLE* table = FindCatalogTable("qmmaiex");
  AnsiString columns;
  for (const auto& column : table->columns) {
    if (IsTableConstraint(column) || !oldColumns.count(column.name)) continue;
    columns += (columns.empty() ? "" : ", ") + AnsiString(column.name);
  }

  if (!db.startTrans()) {
    WriteLog(db.errorText);
    return;
  }
  cCONVERSION step{db};
  step.run("ALTER TABLE qmmaiex RENAME TO qmmaiex_save");
  step.run(CreateTableSql(*table, false));
  step.run("INSERT INTO qmmaiex (" + columns + ") SELECT " + columns + " FROM qmmaiex_save");
  step.run("DROP TABLE qmmaiex_save");
  for (const auto& sql : indexSql) step.run(sql);
  if (step.ok) {
    if (!db.completeTrans()) WriteLog(db.errorText);
  } else if (!db.abortTrans()) {
    WriteLog(db.errorText);
  }
}
