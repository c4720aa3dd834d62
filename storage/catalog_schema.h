#pragma once
// The internal catalog database as data: every table's column definition
// list, the indexes, and what is no longer wanted.
#include <span>
#include <utility>
#include <vector>

#include "text/ansi_string.h"

// One (name, type text) pair; "PRIMARY KEY" and "UNIQUE" name table constraints.
struct sCOLUMNDEF {
  const char* name;
  const char* type;
};

struct sCATALOGTABLE {
  const char* name;
  std::span<const sCOLUMNDEF> columns;
};

struct sCATALOGINDEX {
  const char* table;
  const char* name;
  const char* statement;
};

// The eighteen tables in the order the catalog step handles them.
std::span<const sCATALOGTABLE> CatalogTables();
const sCATALOGTABLE* FindCatalogTable(const char* name);
std::span<const sCATALOGINDEX> CatalogIndexes();
// The CREATE INDEX statement of an index of the catalog, or nullptr.
const char* CatalogIndexStatement(const char* name);

inline constexpr const char* kDeprecatedTables[] = {"qmindex", "qmmain"};

// A constraint pair rather than a column.
bool IsTableConstraint(const sCOLUMNDEF& column);

// A type text as SQL Server takes it: AUTOINCREMENT becomes IDENTITY(1,1),
// COLLATE NOCASE goes (both in any letter case).
AnsiString AdaptTypeForAdo(const AnsiString& type);
// "CREATE TABLE t (a A, b B )"; for ADO with the adapted type texts.
AnsiString CreateTableSql(const sCATALOGTABLE& table, bool forAdo);
// The same with more (name, type) columns after the list's columns, before
// its table constraints: columns another program added that the list lacks.
AnsiString CreateTableSql(const sCATALOGTABLE& table, bool forAdo,
                          const std::vector<std::pair<AnsiString, AnsiString>>& extraColumns);
// "ALTER TABLE t ADD c T"; for ADO with the adapted type text.
AnsiString AddColumnSql(const AnsiString& table, const AnsiString& column, const AnsiString& type, bool forAdo);
// "DROP INDEX K1", or "DROP INDEX table.K1" for ADO.
AnsiString DropIndexSql(const AnsiString& table, const AnsiString& index, bool forAdo);
