/*
 * Holds the internal catalog's schema as constant data, one ordered list of (name, type text)
 * pairs per table plus one CREATE INDEX statement per index, and builds DDL text from it.
 * CreateTableSql walks a table's list in order, passes each type text through AdaptTypeForAdo when
 * the target is ADO, and can splice extra columns in just before the first table-constraint pair.
 * AddColumnSql and DropIndexSql make the same ADO-or-not choice for single statements. The lookups
 * scan the arrays linearly with a case-sensitive strcmp and return pointers into static storage,
 * which stay valid for the life of the program.
 */
#include "storage/catalog_schema.h"

#include <cstring>

namespace {

// One column a line, as the tables' CREATE statements read.
// clang-format off
const sCOLUMNDEF kQmmaiex[] = {
    {"RID", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"},
    {"S11", "VARCHAR(11) COLLATE NOCASE"},
    {"Z4", "INTEGER NOT NULL"},
    {"DAILY", "INTEGER NOT NULL"},
    {"PROGV", "INTEGER NOT NULL"},
    {"YYMMDD", "INTEGER NOT NULL"},
    {"HHMM", "INTEGER NOT NULL"},
    {"SIGN40", "VARCHAR(40)"},
    {"PSFNAME", "VARCHAR(100)"},
    {"ORAKEY", "VARCHAR(80) NOT NULL DEFAULT '' "},
    {"SAPKEY", "VARCHAR(80) NOT NULL DEFAULT '' "},
    {"LOCATION", "VARCHAR(100)"},
    {"COMMENTS", "VARCHAR(255)"},
    {"ISSUERAFM", "VARCHAR(12)"},
    {"RECPTAFM", "VARCHAR(12)"},
    {"KARTAPOD", "VARCHAR(19)"},
    {"DOCTYPE", "INTEGER"},
    {"ORGDOCTYP", "INTEGER"},
    {"DOCSEIRA", "VARCHAR(10)"},
    {"DOCNR", "VARCHAR(10)"},
    {"NETVALA", "NUMERIC(18,2)"},
    {"NETVALB", "NUMERIC(18,2)"},
    {"NETVALC", "NUMERIC(18,2)"},
    {"NETVALD", "NUMERIC(18,2)"},
    {"NETVALE", "NUMERIC(18,2)"},
    {"VATVALA", "NUMERIC(18,2)"},
    {"VATVALB", "NUMERIC(18,2)"},
    {"VATVALC", "NUMERIC(18,2)"},
    {"VATVALD", "NUMERIC(18,2)"},
    {"TOTVALUE", "NUMERIC(18,2)"},
    {"CURRENCY", "INTEGER"},
    {"ESHEX40", "VARCHAR(40)"},
    {"DATASENT", "INTEGER"},
    {"DATASRET", "INTEGER"},
    {"DATARETPARAM", "INTEGER"},
    {"CLUSTERUPD", "INTEGER NOT NULL DEFAULT 0"},
    {"ESENDERRMSG", "VARCHAR(255)"},
    {"ZVATARTICLE", "VARCHAR(100)"},
    {"PARAKRATISI", "NUMERIC(18,2)"},
    {"KWDFUEL", "INTEGER"},
    {"LITRAFUEL", "NUMERIC(18,3)"},
    {"CANDOCTYPE", "INTEGER"},
    {"CANDOCSEIRA", "VARCHAR(10)"},
    {"CANDOCNR", "VARCHAR(10)"},
    {"LINESENT", "INTEGER"},
    {"WEBPROXYSENT", "INTEGER"},
    {"MYDATAREAD", "INTEGER"},
    {"UNIQUE", "(S11, YYMMDD, Z4, DAILY)"},
};

// The key here is a trailing constraint pair, so CreateTableSql places any extra columns after
// ESENDERRMSG and before "PRIMARY KEY (S11, Z4)".
const sCOLUMNDEF kQmmaiz[] = {
    {"S11", "VARCHAR(11) COLLATE NOCASE"},
    {"Z4", "INTEGER NOT NULL"},
    {"YYMMDD", "INTEGER NOT NULL"},
    {"HHMM", "INTEGER NOT NULL"},
    {"SIGN40", "VARCHAR(40)"},
    {"PSFNAME", "VARCHAR(100)"},
    {"COMMENTS", "VARCHAR(255)"},
    {"ESHEX40", "VARCHAR(40)"},
    {"DATASENT", "INTEGER"},
    {"DATASRET", "INTEGER"},
    {"DATARETPARAM", "INTEGER"},
    {"CLUSTERUPD", "INTEGER NOT NULL DEFAULT 0"},
    {"NONCHECK", "INTEGER"},
    {"ESENDERRMSG", "VARCHAR(255)"},
    {"PRIMARY KEY", "(S11, Z4)"},
};

// The key is part of a column's type text, not a separate constraint pair, so any extra columns
// for this table are appended after Z4.
const sCOLUMNDEF kQmfirstd[] = {
    {"S11", "VARCHAR(11) COLLATE NOCASE PRIMARY KEY"},
    {"Z4", "INTEGER NOT NULL"},
};

const sCOLUMNDEF kQmsendtaxis[] = {
    {"S11", "VARCHAR(11) COLLATE NOCASE PRIMARY KEY"},
    {"Z4", "INTEGER NOT NULL"},
    {"ISZ", "INTEGER NOT NULL"},
    {"POSTDATE", "INTEGER NOT NULL"},
    {"POSTTIME", "INTEGER NOT NULL"},
    {"POSTRET", "INTEGER NOT NULL"},
    {"POSTPARAM", "INTEGER NOT NULL"},
    {"POSTMESSAGE", "VARCHAR(256)"},
    {"REPEATAFTER", "INTEGER NOT NULL"},
    {"SERVERTIME", "VARCHAR(14)"},
    {"TIMESYNCED", "INTEGER NOT NULL"},
};

const sCOLUMNDEF kOvernight[] = {
    {"EMAIL", "VARCHAR(250) NOT NULL"},
    {"FILENAME", "VARCHAR(50)"},
    {"RECREATED", "VARCHAR(20)"},
    {"PRIMARY KEY", "(EMAIL)"},
};

const sCOLUMNDEF kQmfga[] = {
    {"STATIONID", "INTEGER NOT NULL"},
    {"ACTIVE", "INTEGER"},
    {"LASTUSG", "INTEGER"},
    {"LASTIP", "VARCHAR(50)"},
    {"PRIMARY KEY", "(STATIONID)"},
};

const sCOLUMNDEF kQmafm[] = {
    {"AFM", "VARCHAR(20) NOT NULL"},
    {"LASTUDATE", "INTEGER"},
    {"PRIMARY KEY", "(AFM)"},
};

const sCOLUMNDEF kQmunknown[] = {
    {"FTYPE", "INTEGER NOT NULL"},
    {"FVALUE", "VARCHAR(200) NOT NULL"},
    {"PRIMARY KEY", "(FTYPE, FVALUE)"},
};

const sCOLUMNDEF kQmnewpkg[] = {
    {"PKGTYPE", "INTEGER NOT NULL"},
    {"PACKAGE", "INTEGER NOT NULL"},
    {"PNAME", "VARCHAR(125) NOT NULL COLLATE NOCASE"},
    {"PVALUE", "VARCHAR(2000)"},
    {"PRIMARY KEY", "(PNAME)"},
};

const sCOLUMNDEF kQmpkgfor[] = {
    {"PKGTYPE", "INTEGER NOT NULL"},
    {"PACKAGE", "INTEGER NOT NULL"},
    {"XNODES", "INTEGER NOT NULL"},
    {"PRIMARY KEY", "(PKGTYPE, PACKAGE)"},
};

const sCOLUMNDEF kQmpkgnode[] = {
    {"PKGTYPE", "INTEGER NOT NULL"},
    {"PACKAGE", "INTEGER NOT NULL"},
    {"PNODE", "VARCHAR(125) NOT NULL COLLATE NOCASE"},
    {"DONEDATE", "INTEGER"},
    {"DONETIME", "INTEGER"},
    {"PRIMARY KEY", "(PKGTYPE, PACKAGE, PNODE)"},
};

const sCOLUMNDEF kS1wait[] = {
    {"DEVICE", "VARCHAR(20) NOT NULL"},
    {"COMPID", "INTEGER NOT NULL"},
    {"FISCALYEAR", "INTEGER NOT NULL"},
    {"SRCMODID", "INTEGER NOT NULL"},
    {"TRNID", "INTEGER NOT NULL"},
    {"REQUESTID", "INTEGER"},
    {"CREDATE", "NUMERIC(18,6)"},
    {"LASTFAIL", "NUMERIC(18,6)"},
    {"HTTPSTATUS", "INTEGER"},
    {"HDRFILE", "VARCHAR(128)"},
    {"LINEFILE", "VARCHAR(128)"},
    {"RELFILE", "VARCHAR(128)"},
    {"PRIMARY KEY", "(DEVICE, COMPID, FISCALYEAR, SRCMODID, TRNID)"},
};

// For ADO the RID type becomes "INTEGER NOT NULL PRIMARY KEY IDENTITY(1,1)", and S11 becomes
// "VARCHAR(11) NOT NULL " once COLLATE NOCASE is dropped.
const sCOLUMNDEF kQmeinv[] = {
    {"RID", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"},
    {"S11", "VARCHAR(11) NOT NULL COLLATE NOCASE"},
    {"PROGV", "INTEGER NOT NULL"},
    {"YYMMDD", "INTEGER NOT NULL"},
    {"HHMMSS", "INTEGER NOT NULL"},
    {"SECURITYLEVEL", "INTEGER NOT NULL"},
    {"SMTPFROM", "VARCHAR(255)"},
    {"SMTPTO", "VARCHAR(255)"},
};

const sCOLUMNDEF kQmwmic[] = {
    {"RID", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"},
    {"PNODE", "VARCHAR(125) NOT NULL COLLATE NOCASE"},
    {"PGROUP", "VARCHAR(125) NOT NULL COLLATE NOCASE"},
    {"RECNR", "INTEGER NOT NULL"},
    {"PNAME", "VARCHAR(125) NOT NULL COLLATE NOCASE"},
    {"PVALUE", "VARCHAR(2000)"},
    {"CREDATE", "INTEGER NOT NULL"},
    {"CRETIME", "INTEGER NOT NULL"},
    {"UNIQUE", "(PNODE, PGROUP, RECNR, PNAME)"},
};

// For ADO the CNAME type becomes "VARCHAR(125) NOT NULL  PRIMARY KEY", with two spaces where
// COLLATE NOCASE stood.
const sCOLUMNDEF kQmcluster[] = {
    {"CNAME", "VARCHAR(125) NOT NULL COLLATE NOCASE PRIMARY KEY"},
    {"IPADDR", "VARCHAR(25) NOT NULL COLLATE NOCASE"},
    {"QMUNSIGNED", "INTEGER NOT NULL DEFAULT 0"},
    {"ULASTUPDATE", "VARCHAR(125) NOT NULL COLLATE NOCASE"},
    {"WANTSIGN", "INTEGER NOT NULL DEFAULT 0"},
    {"STATIONID", "INTEGER"},
    {"PROXYID", "INTEGER"},
    {"QMPOSID", "INTEGER"},
};

const sCOLUMNDEF kQmdevice[] = {
    {"DEVNAME", "VARCHAR(10) NOT NULL COLLATE NOCASE PRIMARY KEY"},
    {"S11", "VARCHAR(25) NOT NULL COLLATE NOCASE"},
};

// DATETIME and NUMERIC type texts contain neither replaced word, so both targets get them
// unchanged.
const sCOLUMNDEF kProcinfo[] = {
    {"ASKDATE", "DATETIME NOT NULL"},
    {"PID", "INTEGER NOT NULL"},
    {"PROCNAME", "VARCHAR(200) COLLATE NOCASE"},
    {"USERNAME", "VARCHAR(200) COLLATE NOCASE"},
    {"UCPU", "NUMERIC(6,2)"},
    {"WSMEMORY", "INTEGER"},
    {"HANDLES", "INTEGER"},
    {"THREADS", "INTEGER"},
    {"GDIOBJ", "INTEGER"},
    {"IOREADS", "NUMERIC(18,2)"},
    {"IOWRITES", "NUMERIC(18,2)"},
    {"IOOTHER", "NUMERIC(18,2)"},
    {"BYTEREADS", "NUMERIC(18,2)"},
    {"BYTEWRITES", "NUMERIC(18,2)"},
    {"BYTEOTHER", "NUMERIC(18,2)"},
    {"STARTTIME", "DATETIME"},
    {"PRIMARY KEY", "(ASKDATE, PID)"},
};

// BLOB is passed through unchanged for ADO as well, because AdaptTypeForAdo touches only
// AUTOINCREMENT and COLLATE NOCASE.
const sCOLUMNDEF kQmtfimas[] = {
    {"S11", "VARCHAR(11) NOT NULL COLLATE NOCASE"},
    {"PNAME", "VARCHAR(125) NOT NULL COLLATE NOCASE"},
    {"BVALUE", "BLOB"},
    {"PRIMARY KEY", "(S11, PNAME)"},
};

// clang-format on

const sCATALOGTABLE kTables[] = {
    {"qmmaiex", kQmmaiex},     {"qmmaiz", kQmmaiz},     {"qmfirstd", kQmfirstd},   {"qmsendtaxis", kQmsendtaxis},
    {"overnight", kOvernight}, {"qmfga", kQmfga},       {"qmafm", kQmafm},         {"qmunknown", kQmunknown},
    {"qmnewpkg", kQmnewpkg},   {"qmpkgfor", kQmpkgfor}, {"qmpkgnode", kQmpkgnode}, {"s1wait", kS1wait},
    {"qmeinv", kQmeinv},       {"qmwmic", kQmwmic},     {"qmcluster", kQmcluster}, {"qmdevice", kQmdevice},
    {"procinfo", kProcinfo},   {"qmtfimas", kQmtfimas},
};

// Each entry is (table, index name, full statement). CatalogIndexStatement matches on the index
// name alone, so a lookup is unambiguous only while each name appears once across all tables, as
// here.
const sCATALOGINDEX kIndexes[] = {
    {"qmmaiex", "K2", "CREATE INDEX K2 ON qmmaiex (SAPKEY)"},
    {"qmmaiex", "K3", "CREATE INDEX K3 ON qmmaiex (YYMMDD, S11, Z4, DAILY)"},
    {"qmmaiex", "K4", "CREATE INDEX K4 ON qmmaiex (S11, Z4, DAILY)"},
    {"qmmaiex", "K5", "CREATE INDEX K5 ON qmmaiex (S11, PROGV)"},
    {"qmmaiex", "K6", "CREATE INDEX K6 ON qmmaiex (DOCTYPE, S11, YYMMDD)"},
    {"qmmaiex", "K7", "CREATE INDEX K7 ON qmmaiex (CLUSTERUPD, S11, PROGV)"},
    {"qmmaiex", "K8", "CREATE INDEX K8 ON qmmaiex (DOCTYPE, DOCSEIRA, DOCNR, YYMMDD)"},
    {"qmmaiex", "K9", "CREATE INDEX K9 ON qmmaiex (YYMMDD, ORAKEY)"},
    {"qmmaiex", "K13", "CREATE INDEX K13 ON qmmaiex (WEBPROXYSENT, YYMMDD)"},
    {"qmmaiex", "K14", "CREATE INDEX K14 ON qmmaiex (MYDATAREAD, YYMMDD)"},
    {"qmnewpkg", "K10", "CREATE INDEX K10 ON qmnewpkg (PKGTYPE, PACKAGE)"},
    {"qmsendtaxis", "K11", "CREATE INDEX K11 ON qmsendtaxis (S11, Z4, POSTDATE, POSTTIME)"},
    {"s1wait", "K15", "CREATE INDEX K15 ON s1wait (LASTFAIL)"},
};

// Removes every occurrence of word, ignoring case; true when one was found.
bool ReplaceNoCase(AnsiString& text, const AnsiString& word, const AnsiString& by) {
  bool found = false;
  const AnsiString upperWord = UpperAscii(word);
  // Each search runs on a freshly upper-cased copy, and the position it finds is used on text
  // directly. The next search starts just past the inserted text so that it is never rescanned.
  // Example: in "integer autoincrement" the word is found at 8 and replaced by "IDENTITY(1,1)" (13
  // characters); the next search starts at 21, which is the end of the text, so the loop stops.
  for (size_t at = UpperAscii(text).find(upperWord); at != AnsiString::npos;
       at = UpperAscii(text).find(upperWord, at + by.size())) {
    // Replaces as many characters as the searched word has, wherever its upper-case form matched.
    text.replace(at, word.size(), by);
    found = true;
  }
  return found;
}

}  // namespace

// The span covers the static array in declaration order, which is the order the catalog step
// handles the tables.
std::span<const sCATALOGTABLE> CatalogTables() { return kTables; }

const sCATALOGTABLE* FindCatalogTable(const char* name) {
  // The match is exact and case-sensitive, so "QMMAIEX" yields nullptr while "qmmaiex" yields the
  // first entry.
  for (const auto& t : kTables)
    if (std::strcmp(t.name, name) == 0) return &t;
  return nullptr;
}

std::span<const sCATALOGINDEX> CatalogIndexes() { return kIndexes; }

const char* CatalogIndexStatement(const char* name) {
  // The table field is ignored; only the index name is compared.
  for (const auto& i : kIndexes)
    if (std::strcmp(i.name, name) == 0) return i.statement;
  return nullptr;
}

bool IsTableConstraint(const sCOLUMNDEF& column) {
  // A pair named like this is emitted as "PRIMARY KEY (S11, Z4)" or "UNIQUE (...)" rather than as
  // a column definition, and it marks where CreateTableSql inserts extra columns.
  return SameTextAscii(column.name, "PRIMARY KEY") || SameTextAscii(column.name, "UNIQUE");
}

AnsiString AdaptTypeForAdo(const AnsiString& type) {
  AnsiString text = type;
  // The two replacements are independent. Example: "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"
  // becomes "INTEGER NOT NULL PRIMARY KEY IDENTITY(1,1)".
  ReplaceNoCase(text, "AUTOINCREMENT", "IDENTITY(1,1)");
  // The word is removed but the spaces around it stay: "VARCHAR(11) COLLATE NOCASE" becomes
  // "VARCHAR(11) ".
  ReplaceNoCase(text, "COLLATE NOCASE", "");
  return text;
}

// With an empty extras list, extrasDone starts true and the output holds exactly the table's own
// list.
AnsiString CreateTableSql(const sCATALOGTABLE& table, bool forAdo) { return CreateTableSql(table, forAdo, {}); }

AnsiString CreateTableSql(const sCATALOGTABLE& table, bool forAdo,
                          const std::vector<std::pair<AnsiString, AnsiString>>& extraColumns) {
  AnsiString sql = StrFormat("CREATE TABLE %s (", table.name);
  bool first = true;
  // Writes ", " before every item except the first, and adapts the type text for ADO, including
  // the types of extra columns.
  auto add = [&](const AnsiString& name, const AnsiString& type) {
    if (!first) sql += ", ";
    first = false;
    sql += name + " " + (forAdo ? AdaptTypeForAdo(type) : type);
  };
  // When there is nothing to add the flag starts true, so the constraint test below is never
  // consulted.
  bool extrasDone = extraColumns.empty();
  for (const auto& column : table.columns) {
    // Extras go in once, just before the first constraint pair, so every column definition still
    // precedes the constraints. Example for qmmaiz with ("X", "INTEGER"): "..., ESENDERRMSG
    // VARCHAR(255), X INTEGER, PRIMARY KEY (S11, Z4) )".
    if (!extrasDone && IsTableConstraint(column)) {
      for (const auto& [name, type] : extraColumns) add(name, type);
      extrasDone = true;
    }
    add(column.name, column.type);
  }
  // Tables with no constraint pair, such as qmfirstd or qmeinv, get their extras after the last
  // column.
  if (!extrasDone)
    for (const auto& [name, type] : extraColumns) add(name, type);
  // Closes with " )", giving the space before the parenthesis that the documented form shows.
  return sql + " )";
}

AnsiString AddColumnSql(const AnsiString& table, const AnsiString& column, const AnsiString& type, bool forAdo) {
  // Only the type text is adapted; the table and column names are inserted exactly as given.
  return StrFormat("ALTER TABLE %s ADD %s %s", table.c_str(), column.c_str(),
                   (forAdo ? AdaptTypeForAdo(type) : type).c_str());
}

AnsiString DropIndexSql(const AnsiString& table, const AnsiString& index, bool forAdo) {
  // For table qmmaiex and index K2 this gives "DROP INDEX qmmaiex.K2" for ADO and "DROP INDEX K2"
  // otherwise.
  return forAdo ? StrFormat("DROP INDEX %s.%s", table.c_str(), index.c_str()) : "DROP INDEX " + index;
}
