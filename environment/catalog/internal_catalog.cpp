/*
 * Brings the SQLite catalog's tables, columns and indexes up to the catalog's list, adding only
 * what is missing. CreateInternalDbTables reads the existing tables once, drops the deprecated
 * ones, then walks a fixed order of tables. Each table goes through local_make_table, which
 * creates the table when it is absent and adds any absent columns; some steps then create their
 * indexes. Every helper opens its own cSQLITE3 and reports a failure by copying that object's
 * error text into error.
 */
#include "environment/catalog/internal_catalog.h"

#include <map>

#include "environment/idriver_srv.h"
#include "storage/sqlite3_db.h"

namespace {

// Connection 0 of the environment is the catalog, and every helper here opens its cSQLITE3 on it.
cDBCONNECTION* Descriptor() { return &Env().DbConnections[0]; }
bool ForAdo(const cDBCONNECTION* d) { return d->kind == cDBCONNECTION::kAdo; }

bool Run(cSQLITE3& db, const AnsiString& sql) { return db.prepare(sql) && db.stepDo() && db.finalize(); }

// Lets a step end with return Fail(db, error) once it has the failing object's error text.
bool Fail(cSQLITE3& db, AnsiString& error) {
  error = db.errorText;
  return false;
}

// Expects name to be in the catalog's list, because the result of FindCatalogTable is used without
// a check.
bool TableStep(const char* name, const NoCaseNameSet& existing, AnsiString& error) {
  const sCATALOGTABLE* table = FindCatalogTable(name);
  return local_make_table(Descriptor(), existing, table->name, table->columns, error);
}

// The single index of a table, created when missing.
bool TableWithIndex(const char* step, const char* table, const char* index, const NoCaseNameSet& existing,
                    AnsiString& error) {
  if (!TableStep(table, existing, error)) return false;
  cSQLITE3 db(step, Descriptor(), false, false);
  NoCaseNameSet indexes;
  db.getTableIndexes(table, indexes);
  if (!indexes.count(index) && !Run(db, CatalogIndexStatement(index))) return Fail(db, error);
  return true;
}

}  // namespace

bool local_make_table(cDBCONNECTION* descriptor, const NoCaseNameSet& existing, const AnsiString& table,
                      std::span<const sCOLUMNDEF> columns, AnsiString& error) {
  cSQLITE3 db("local_make_table", descriptor, false, false);
  const bool ado = ForAdo(descriptor);
  // A table missing from the caller's snapshot is created with all its columns, so the check below
  // then finds nothing to add.
  if (!existing.count(table)) {
    if (!Run(db, CreateTableSql({table.c_str(), columns}, ado))) return Fail(db, error);
  }
  // Keyed without case, so a name listed twice counts once and missing columns are added in name
  // order, not list order. For example, with B and A wanted and only A present, just B is added.
  std::map<AnsiString, AnsiString, NoCaseCompare> wanted;
  for (const auto& column : columns)
    if (!IsTableConstraint(column)) wanted.emplace(column.name, column.type);
  NoCaseNameSet present;
  db.getTableFields(table, present);
  for (const auto& [column, type] : wanted) {
    if (present.count(column)) continue;
    // Under ADO a REBUILD runs before each added column, and its result is not checked.
    if (ado) Run(db, StrFormat("ALTER TABLE %s REBUILD", table.c_str()));
    if (!Run(db, AddColumnSql(table, column, type, ado))) return Fail(db, error);
  }
  return true;
}

bool CreateTableMain(const NoCaseNameSet& existing, AnsiString& error) {
  if (!TableStep("qmmaiex", existing, error)) return false;
  cSQLITE3 db("CreateTableMain", Descriptor(), false, false);
  const bool ado = ForAdo(Descriptor());
  NoCaseNameSet indexes;
  db.getTableIndexes("qmmaiex", indexes);
  // Checks against the index list read once above, before K1 and K12 are dropped.
  auto create = [&](const char* index) { return indexes.count(index) || Run(db, CatalogIndexStatement(index)); };

  if (indexes.count("K1") && !Run(db, DropIndexSql("qmmaiex", "K1", ado))) return Fail(db, error);
  for (const char* index : {"K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9"})
    if (!create(index)) return Fail(db, error);
  if (indexes.count("K12") && !Run(db, DropIndexSql("qmmaiex", "K12", ado))) return Fail(db, error);
  if (!indexes.count("K13")) {
    // Rows from before the web proxy existed count as not sent through it,
    // once: K13 marks that the update ran, so both land together or neither.
    if (!db.startTrans()) return Fail(db, error);
    if (!Run(db, CatalogIndexStatement("K13")) ||
        !Run(db, StrFormat("UPDATE qmmaiex SET WEBPROXYSENT = 0 WHERE YYMMDD < %d", Env().ProxyWebDate1)) ||
        !db.completeTrans()) {
      // The error text is taken before the rollback, so the failure that caused it is the one
      // reported.
      error = db.errorText;
      db.abortTrans();
      return false;
    }
  }
  if (!create("K14")) return Fail(db, error);
  return true;
}

bool CreateTableSendTaxis(const NoCaseNameSet& existing, AnsiString& error) {
  return TableWithIndex("CreateTableSendTaxis", "qmsendtaxis", "K11", existing, error);
}

bool CreateTableNewPkg(const NoCaseNameSet& existing, AnsiString& error) {
  return TableWithIndex("CreateTableNewPkg", "qmnewpkg", "K10", existing, error);
}

bool CreateTableS1Wait(const NoCaseNameSet& existing, AnsiString& error) {
  return TableWithIndex("CreateTableS1Wait", "s1wait", "K15", existing, error);
}

bool DropDeprecated(const NoCaseNameSet& existing, AnsiString& error) {
  cSQLITE3 db("DropDeprecated", Descriptor(), false, false);
  for (const char* table : kDeprecatedTables) {
    if (!existing.count(table)) continue;
    db.reset();
    // A failed drop only records its error text and the loop goes on. The step returns true, so a
    // deprecated table never stops loading.
    if (!db.exec(StrFormat("DROP TABLE %s", table).c_str(), nullptr, nullptr)) error = db.errorText;
  }
  return true;
}

bool CreateInternalDbTables(AnsiString& error) {
  cSQLITE3 db("CreateInternalDbTables", Descriptor(), false, false);
  if (ForAdo(Descriptor())) return true;
  NoCaseNameSet existing;
  // When the table list cannot be read, no deprecated table is dropped. The list is not read again
  // after the drops.
  if (db.getDatabaseTables(existing)) DropDeprecated(existing, error);

  using Step = bool (*)(const NoCaseNameSet&, AnsiString&);
  // Tables are brought up to date in this order. A null step means the plain table step with no
  // index work.
  static const std::pair<const char*, Step> kSteps[] = {
      {"qmmaiex", CreateTableMain},
      {"qmmaiz", nullptr},
      {"qmfirstd", nullptr},
      {"qmsendtaxis", CreateTableSendTaxis},
      {"overnight", nullptr},
      {"qmfga", nullptr},
      {"qmafm", nullptr},
      {"qmunknown", nullptr},
      {"qmnewpkg", CreateTableNewPkg},
      {"qmpkgfor", nullptr},
      {"qmpkgnode", nullptr},
      {"s1wait", CreateTableS1Wait},
      {"qmeinv", nullptr},
      {"qmwmic", nullptr},
      {"qmcluster", nullptr},
      {"qmdevice", nullptr},
      {"procinfo", nullptr},
      {"qmtfimas", nullptr},
  };
  for (const auto& [table, step] : kSteps) {
    bool ok = step ? step(existing, error) : TableStep(table, existing, error);
    // The first failure returns with error set, and the tables later in the list are left as they
    // are.
    if (!ok) return false;
  }
  return true;
}
