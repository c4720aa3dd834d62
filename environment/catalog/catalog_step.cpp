// The catalog step of loading, and the one-time conversion of an old
// qmmaiex whose S11 still compares with case.
#include <sqlite3.h>

#include <exception>
#include <map>
#include <vector>

#include "environment/idriver_srv.h"
#include "environment/catalog/internal_catalog.h"
#include "storage/catalog_schema.h"
#include "storage/sqlite3_db.h"
#include "support/diagnostics/profiler.h"
#include "text/ansi_str_split.h"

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
    RecoverMainTableLeftover();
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

using ColumnList = std::vector<std::pair<AnsiString, AnsiString>>;  // name, declared type

ColumnList TableColumns(cSQLITE3& db, const AnsiString& table) {
  ColumnList columns;
  if (db.prepare("PRAGMA table_info(" + table + ")"))
    while (db.stepQuery()) columns.emplace_back(db.getString(1), db.getString(2));
  db.finalize();
  return columns;
}

// Columns another program added that the catalog's list does not know.
ColumnList UnknownColumns(const ColumnList& columns, const sCATALOGTABLE& table) {
  NoCaseNameSet known;
  for (const auto& column : table.columns)
    if (!IsTableConstraint(column)) known.insert(column.name);
  ColumnList unknown;
  for (const auto& column : columns)
    if (!known.count(column.first)) unknown.push_back(column);
  return unknown;
}

AnsiString NameList(const ColumnList& columns) {
  AnsiString list;
  for (const auto& column : columns) list += (list.empty() ? "" : ", ") + column.first;
  return list;
}

// Name and stored statement of a table's indexes or triggers.
ColumnList SchemaObjects(cSQLITE3& db, const char* type, const AnsiString& table) {
  ColumnList objects;
  if (db.prepare(
          StrFormat("SELECT name, sql FROM sqlite_master WHERE type = '%s' AND tbl_name = '%s' AND sql IS NOT NULL",
                    type, table.c_str())))
    while (db.stepQuery()) objects.emplace_back(db.getString(0), db.getString(1));
  db.finalize();
  return objects;
}

// A statement SQLite rewrote for qmmaiex_save when the table was renamed,
// turned back to the table's own name.
AnsiString ForMainTable(AnsiString sql) {
  for (size_t at = sql.find("qmmaiex_save"); at != AnsiString::npos; at = sql.find("qmmaiex_save", at))
    sql.replace(at, 12, "qmmaiex");
  return sql;
}

// The AUTOINCREMENT counter must not fall back when rows move to a new
// table: RIDs of deleted rows may still be named by other records.
void KeepCounter(cCONVERSION& step, const AnsiString& counter) {
  if (counter.empty()) return;
  step.run(
      "INSERT INTO sqlite_sequence (name, seq) SELECT 'qmmaiex', 0 "
      "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'qmmaiex')");
  step.run("UPDATE sqlite_sequence SET seq = MAX(seq, " + counter + ") WHERE name = 'qmmaiex'");
}

AnsiString Counter(cSQLITE3& db, const char* table) {
  return db.queryString(StrFormat("SELECT seq FROM sqlite_sequence WHERE name = '%s'", table));
}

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

  // Rows that the new table's UNIQUE (S11, YYMMDD, Z4, DAILY) would refuse once
  // S11 compares without case: copying would fail and roll back at every start.
  std::vector<AnsiString> collisions;
  if (db.prepare("SELECT group_concat(S11, '/') FROM qmmaiex WHERE S11 IS NOT NULL "
                 "GROUP BY S11 COLLATE NOCASE, YYMMDD, Z4, DAILY HAVING count(*) > 1"))
    while (db.stepQuery() && collisions.size() < 20) collisions.push_back(db.getString(0));
  db.finalize();
  if (!collisions.empty()) {
    AnsiString list;
    for (const auto& c : collisions) list += (list.empty() ? "" : ", ") + c;
    WriteLog("qmmaiex left as it is: these S11 values would collide without regard to case: " + list);
    return;
  }

  const sCATALOGTABLE* table = FindCatalogTable("qmmaiex");
  const ColumnList columns = TableColumns(db, "qmmaiex");
  const AnsiString names = NameList(columns);
  // Indexes and triggers go with the old table; they are made again from their own statements.
  const ColumnList indexes = SchemaObjects(db, "index", "qmmaiex");
  const ColumnList triggers = SchemaObjects(db, "trigger", "qmmaiex");
  const AnsiString counter = Counter(db, "qmmaiex");

  if (!db.startTrans()) {
    WriteLog(db.errorText);
    return;
  }
  cCONVERSION step{db};
  step.run("ALTER TABLE qmmaiex RENAME TO qmmaiex_save");
  step.run(CreateTableSql(*table, false, UnknownColumns(columns, *table)));
  step.run("INSERT INTO qmmaiex (" + names + ") SELECT " + names + " FROM qmmaiex_save");
  step.run("DROP TABLE qmmaiex_save");
  for (const auto& index : indexes) step.run(index.second);
  for (const auto& trigger : triggers) step.run(trigger.second);
  KeepCounter(step, counter);
  if (step.ok) {
    if (!db.completeTrans()) WriteLog(db.errorText);
  } else if (!db.abortTrans()) {
    WriteLog(db.errorText);
  }
}

void cENVIRON::RecoverMainTableLeftover() {
  cSQLITE3 db("cENVIRON::RecoverMainTableLeftover", &DbConnections[0], false, false);
  NoCaseNameSet tables;
  if (!db.getDatabaseTables(tables) || !tables.count("qmmaiex_save")) return;
  // An older program's conversion renamed qmmaiex and failed to copy it: the
  // store's rows and the indexes K2-K14 are in qmmaiex_save.
  WriteLog("Will recover qmmaiex from qmmaiex_save");
  const sCATALOGTABLE* table = FindCatalogTable("qmmaiex");
  const ColumnList saved = TableColumns(db, "qmmaiex_save");
  const bool mainExists = tables.count("qmmaiex") > 0;
  NoCaseNameSet mainColumns, mainIndexes;
  if (mainExists) {
    db.getTableFields("qmmaiex", mainColumns);
    db.getTableIndexes("qmmaiex", mainIndexes);
  }
  // Rows whose RID is already taken in qmmaiex stay where they are.
  AnsiString clashes;
  if (mainExists && db.prepare("SELECT RID FROM qmmaiex_save WHERE RID IN (SELECT RID FROM qmmaiex) ORDER BY RID"))
    while (db.stepQuery()) clashes += (clashes.empty() ? "" : ", ") + db.getString(0);
  db.finalize();
  const ColumnList indexes = SchemaObjects(db, "index", "qmmaiex_save");
  const ColumnList triggers = SchemaObjects(db, "trigger", "qmmaiex_save");
  const AnsiString counter = Counter(db, "qmmaiex_save");

  if (!db.startTrans()) {
    WriteLog(db.errorText);
    return;
  }
  cCONVERSION step{db};
  if (!mainExists) {
    step.run(CreateTableSql(*table, false, UnknownColumns(saved, *table)));
  } else {
    // A qmmaiex made since may lack columns the rows or the indexes need:
    // the list's in the catalog step's order, then the ones only the old table had.
    std::map<AnsiString, AnsiString, NoCaseCompare> wanted;
    for (const auto& column : table->columns)
      if (!IsTableConstraint(column)) wanted.emplace(column.name, column.type);
    for (const auto& [name, type] : wanted)
      if (mainColumns.insert(name).second) step.run(AddColumnSql("qmmaiex", name, type, false));
    for (const auto& [name, type] : saved)
      if (mainColumns.insert(name).second) step.run(AddColumnSql("qmmaiex", name, type, false));
  }
  const AnsiString names = NameList(saved);
  step.run("INSERT INTO qmmaiex (" + names + ") SELECT " + names +
           " FROM qmmaiex_save WHERE RID NOT IN (SELECT RID FROM qmmaiex)");
  // The names of the indexes and triggers are free only once they leave qmmaiex_save.
  for (const auto& index : indexes) step.run("DROP INDEX " + index.first);
  for (const auto& trigger : triggers) step.run("DROP TRIGGER " + trigger.first);
  if (clashes.empty()) step.run("DROP TABLE qmmaiex_save");
  else step.run("DELETE FROM qmmaiex_save WHERE RID NOT IN (" + clashes + ")");
  for (const auto& [name, sql] : indexes) {
    if (mainIndexes.count(name)) continue;
    const char* known = CatalogIndexStatement(name.c_str());
    step.run(known ? AnsiString(known) : ForMainTable(sql));
  }
  for (const auto& trigger : triggers) step.run(ForMainTable(trigger.second));
  KeepCounter(step, counter);
  if (step.ok && db.completeTrans()) {
    if (!clashes.empty()) WriteLog("qmmaiex_save keeps the rows whose RID is already in qmmaiex: " + clashes);
    return;
  }
  if (step.ok) WriteLog(db.errorText);
  if (!db.abortTrans()) WriteLog(db.errorText);
}
