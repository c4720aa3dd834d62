#include <gtest/gtest.h>
#include <sqlite3.h>

#include "environment/catalog/internal_catalog.h"
#include "storage/sqlite3_db.h"
#include "tests/common/env_fixture.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// An environment whose catalog.db3 lives in a folder of the test.
struct Catalog {
  EnvMachine m;
  std::unique_ptr<cENVIRON> env;
  AnsiString file;
  cSYSCALLSOVERRIDE noWaiting;

  explicit Catalog(const AnsiString& exe = "rondex-install.exe") {
    env = m.make(exe);
    // Points the save folder into the test's own root, so every Catalog gets a fresh catalog.db3
    // that no other test touches.
    env->ClientSaveDir = m.root / "userdata";
    CreateDirectoryW(AnsiToWide(env->ClientSaveDir).c_str(), nullptr);
    file = env->ClientSaveDir + "\\catalog.db3";
    // Sleeps requested through the override return at once, so any retry waits in the code under
    // test cost no time.
    noWaiting.calls.sleep = [](DWORD) {};
  }
  // Clears the SQLite log folder set during the test, so the next test does not keep writing into
  // this test's folder.
  ~Catalog() { cSQLITE3::setLogFolder(""); }

  // Runs SQL on the file directly, as an older program of the suite would have.
  void sql(const char* text) {
    sqlite3* db = nullptr;
    // An ASSERT here returns only from sql, not from the test; the calling test goes on with the
    // file unseeded.
    ASSERT_EQ(sqlite3_open(AnsiToUtf8(file).c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // On failure, prints SQLite's message and the statement that failed; sqlite3_free accepts a
    // null pointer when there was no error.
    EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << text;
    sqlite3_free(error);
    sqlite3_close(db);
  }
  std::vector<std::string> column(const char* query) {
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    // The open result is not checked: if the file cannot be opened, prepare fails and the method
    // returns an empty vector.
    sqlite3_open_v2(AnsiToUtf8(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        // A NULL value in the first column is returned as an empty string.
        values.push_back(t ? reinterpret_cast<const char*>(t) : "");
      }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return values;
  }
  std::string one(const char* query) {
    auto v = column(query);
    // A query with no rows and a row holding an empty value both give "".
    return v.empty() ? "" : v[0];
  }
  // Reads the program's daily logbook files from the machine's data folder; sqlLog reads the
  // SQLite log files from the same folder.
  std::string logbook() { return ReadDailyFiles(m.dataDir(), "xlog"); }
  std::string sqlLog() { return ReadDailyFiles(m.dataDir(), "sql3log"); }
};

// The 18 expected tables, sorted as kTablesQuery sorts them; qmindex and qmmain are absent, so
// their removal is checked by this list too.
const std::vector<std::string> kTables = {"overnight", "procinfo",    "qmafm",    "qmcluster", "qmdevice", "qmeinv",
                                          "qmfga",     "qmfirstd",    "qmmaiex",  "qmmaiz",    "qmnewpkg", "qmpkgfor",
                                          "qmpkgnode", "qmsendtaxis", "qmtfimas", "qmunknown", "qmwmic",   "s1wait"};
// Sorted as text, so K10 comes before K2; K1 and K12 are absent, so they must be dropped when
// found.
const std::vector<std::string> kIndexes = {"K10", "K11", "K13", "K14", "K15", "K2", "K3",
                                           "K4",  "K5",  "K6",  "K7",  "K8",  "K9"};
const char* kTablesQuery =
    "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name";
// Indexes that SQLite builds itself for PRIMARY KEY and UNIQUE have a NULL sql, so only CREATE
// INDEX indexes are listed.
const char* kIndexesQuery = "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name";

}  // namespace

TEST(Catalog, AFreshFileGetsEveryTableAndIndexAndASecondRunChangesNothing) {
  Catalog c;
  c.env->makeInternalDbCatalog();
  EXPECT_EQ(c.env->DbConnections[0].name, c.file);
  // Kind 0 is the value recorded for the first connection, which points at this catalog file.
  EXPECT_EQ(c.env->DbConnections[0].kind, 0);
  EXPECT_EQ(c.column(kTablesQuery), kTables);
  EXPECT_EQ(c.column(kIndexesQuery), kIndexes);
  EXPECT_EQ(c.one("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(c.one("SELECT sql FROM sqlite_master WHERE name='qmfirstd'"),
            "CREATE TABLE qmfirstd (S11 VARCHAR(11) COLLATE NOCASE PRIMARY KEY, Z4 INTEGER NOT NULL )");
  // SQLite raises schema_version on every schema change, so an equal value after the second run
  // means that run changed nothing.
  const std::string version = c.one("PRAGMA schema_version");
  c.env->makeInternalDbCatalog();
  EXPECT_EQ(c.one("PRAGMA schema_version"), version);
  // A table created fresh is already NOCASE, so no conversion is tried and none is logged.
  EXPECT_EQ(c.logbook().find("NOCASE"), std::string::npos);
}

TEST(Catalog, UpgradesAddMissingColumnsAlphabeticallyAndDropWhatIsDeprecated) {
  Catalog c;
  // The seeded qmmaiex has eight columns, so the first added column lands at index 8; qmindex,
  // qmmain, K1 and K12 are there to be removed.
  c.sql(
      "CREATE TABLE qmmaiex (RID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, S11 VARCHAR(11) COLLATE NOCASE,"
      " Z4 INTEGER NOT NULL, DAILY INTEGER NOT NULL, PROGV INTEGER NOT NULL, YYMMDD INTEGER NOT NULL,"
      " HHMM INTEGER NOT NULL, WEBPROXYSENT INTEGER, UNIQUE (S11, YYMMDD, Z4, DAILY));"
      "CREATE INDEX K1 ON qmmaiex (S11); CREATE INDEX K12 ON qmmaiex (Z4);"
      "CREATE TABLE qmindex (A INTEGER); CREATE TABLE qmmain (B INTEGER);"
      "INSERT INTO qmmaiex (S11, Z4, DAILY, PROGV, YYMMDD, HHMM, WEBPROXYSENT) VALUES"
      " ('OLD', 1, 1, 1, 210101, 1200, 1), ('NEW', 1, 1, 1, 220101, 1200, 1);");
  // Row 210101 is before 210901 and gets WEBPROXYSENT 0; row 220101 keeps its 1.
  c.env->ProxyWebDate1 = 210901;
  c.env->makeInternalDbCatalog();
  auto columns = c.column("SELECT name FROM pragma_table_info('qmmaiex')");
  ASSERT_EQ(columns.size(), 47u);
  // Added after the old ones, in alphabetical order: ... LINESENT ... MYDATAREAD ...
  auto at = [&](const char* n) { return std::find(columns.begin(), columns.end(), n) - columns.begin(); };
  EXPECT_EQ(at("CANDOCNR"), 8);  // the first of the added ones
  EXPECT_LT(at("LINESENT"), at("MYDATAREAD"));
  EXPECT_EQ(c.column(kTablesQuery), kTables);
  EXPECT_EQ(c.column(kIndexesQuery), kIndexes);
  // K13 appeared now: rows from before ProxyWebDate1 count as not sent, once.
  EXPECT_EQ(c.column("SELECT WEBPROXYSENT FROM qmmaiex ORDER BY YYMMDD"), (std::vector<std::string>{"0", "1"}));
  // With K13 already in place, the next run must not clear the marks again.
  c.sql("UPDATE qmmaiex SET WEBPROXYSENT = 1");
  c.env->makeInternalDbCatalog();
  EXPECT_EQ(c.column("SELECT WEBPROXYSENT FROM qmmaiex ORDER BY YYMMDD"), (std::vector<std::string>{"1", "1"}));
}

TEST(Catalog, AnOldCaseSensitiveMainTableIsConvertedWithEveryRow) {
  Catalog c;
  // Built the old way: no NOCASE, and upgrade columns at the end in alphabetical order.
  c.sql(
      "CREATE TABLE qmmaiex (RID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, S11 VARCHAR(11),"
      " Z4 INTEGER NOT NULL, DAILY INTEGER NOT NULL, PROGV INTEGER NOT NULL, YYMMDD INTEGER NOT NULL,"
      " HHMM INTEGER NOT NULL, UNIQUE (S11, YYMMDD, Z4, DAILY));"
      "ALTER TABLE qmmaiex ADD DOCNR VARCHAR(10); ALTER TABLE qmmaiex ADD MYDATAREAD INTEGER;"
      "ALTER TABLE qmmaiex ADD ZVATARTICLE VARCHAR(100);"
      "CREATE INDEX K4 ON qmmaiex (S11, Z4, DAILY);"
      "INSERT INTO qmmaiex (S11, Z4, DAILY, PROGV, YYMMDD, HHMM, DOCNR, MYDATAREAD, ZVATARTICLE) VALUES"
      " ('abc', 1, 1, 7, 240101, 930, 'D1', 3, 'Z1'), ('xyz', 2, 1, 8, 240102, 1015, 'D2', 4, 'Z2');");
  c.env->makeInternalDbCatalog();
  // The old S11 lacks NOCASE, so the table is rebuilt; the copy must keep the columns the upgrade
  // added.
  EXPECT_NE(c.logbook().find("? Will try convert qmmaiex into NOCASE\r\n"), std::string::npos);
  EXPECT_NE(c.one("SELECT sql FROM sqlite_master WHERE name='qmmaiex'").find("S11 VARCHAR(11) COLLATE NOCASE"),
            std::string::npos);
  // The table used during the conversion is gone once the copy succeeded.
  EXPECT_EQ(c.one("SELECT count(*) FROM sqlite_master WHERE name='qmmaiex_save'"), "0");
  EXPECT_EQ(c.column("SELECT S11 || '/' || PROGV || '/' || DOCNR || '/' || MYDATAREAD || '/' || ZVATARTICLE"
                     " FROM qmmaiex ORDER BY RID"),
            (std::vector<std::string>{"abc/7/D1/3/Z1", "xyz/8/D2/4/Z2"}));
  // The column now compares without case, so 'ABC' finds the row stored as 'abc'.
  EXPECT_EQ(c.one("SELECT count(*) FROM qmmaiex WHERE S11 = 'ABC'"), "1");  // now without regard to case
  EXPECT_EQ(c.column(kIndexesQuery), kIndexes);
  const std::string version = c.one("PRAGMA schema_version");
  c.env->makeInternalDbCatalog();
  EXPECT_EQ(c.one("PRAGMA schema_version"), version);
}

namespace {
// The main table as it was before NOCASE and before WEBPROXYSENT existed.
const char* kOldMainTable =
    "CREATE TABLE qmmaiex (RID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, S11 VARCHAR(11),"
    " Z4 INTEGER NOT NULL, DAILY INTEGER NOT NULL, PROGV INTEGER NOT NULL, YYMMDD INTEGER NOT NULL,"
    " HHMM INTEGER NOT NULL, UNIQUE (S11, YYMMDD, Z4, DAILY));";
}  // namespace

TEST(Catalog, AConversionThatCannotKeepEveryRowIsNotTried) {
  Catalog c;
  c.env->makeInternalDbCatalog();  // everything else in place
  c.sql("DROP TABLE qmmaiex;");
  c.sql(kOldMainTable);
  c.sql(
      "INSERT INTO qmmaiex (S11, Z4, DAILY, PROGV, YYMMDD, HHMM) VALUES"
      " ('abc', 1, 1, 1, 240101, 1), ('ABC', 1, 1, 1, 240101, 2), ('abc', 1, 2, 1, 240101, 3);");
  // Two starts: the refusal is found and logged again on each start, and neither start tries the
  // copy.
  for (int start = 1; start <= 2; ++start) {
    const std::string before = c.logbook();
    c.env->makeInternalDbCatalog();  // adds the columns and indexes, then looks for collisions
    const std::string added = c.logbook().substr(before.size());
    const std::string line = "qmmaiex left as it is: these S11 values would collide without regard to case: ";
    // Either order of the colliding pair is accepted.
    EXPECT_TRUE(added.find(line + "abc/ABC\r\n") != std::string::npos ||
                added.find(line + "ABC/abc\r\n") != std::string::npos)
        << added;
    EXPECT_EQ(added.find("constraint failed"), std::string::npos) << added;  // no copy was tried
  }
  EXPECT_EQ(c.one("SELECT sql FROM sqlite_master WHERE name='qmmaiex'").find("NOCASE"), std::string::npos);
  EXPECT_EQ(c.one("SELECT count(*) FROM qmmaiex"), "3");
  EXPECT_EQ(c.one("SELECT count(*) FROM sqlite_master WHERE name='qmmaiex_save'"), "0");
  EXPECT_EQ(c.column(kIndexesQuery), kIndexes);
}

TEST(Catalog, TheConversionKeepsTheCounterUnknownColumnsAndTriggers) {
  Catalog c;
  c.sql(kOldMainTable);
  c.sql(
      "ALTER TABLE qmmaiex ADD NEWERCOL VARCHAR(7);"
      "CREATE TABLE audit (RID INTEGER);"
      "CREATE TRIGGER qmmaiex_audit AFTER INSERT ON qmmaiex BEGIN INSERT INTO audit VALUES (new.RID); END;"
      "INSERT INTO qmmaiex (S11, Z4, DAILY, PROGV, YYMMDD, HHMM, NEWERCOL) VALUES"
      " ('a', 1, 1, 1, 240101, 1, 'n1'), ('b', 1, 1, 1, 240101, 2, 'n2'), ('c', 1, 1, 1, 240101, 3, 'n3');"
      "DELETE FROM qmmaiex WHERE RID = 3; DELETE FROM audit;");
  c.env->makeInternalDbCatalog();
  EXPECT_NE(c.one("SELECT sql FROM sqlite_master WHERE name='qmmaiex'").find("COLLATE NOCASE"), std::string::npos);
  EXPECT_EQ(c.column("SELECT RID || NEWERCOL FROM qmmaiex ORDER BY RID"), (std::vector<std::string>{"1n1", "2n2"}));
  // The AUTOINCREMENT counter survives the rebuild, so the next insert gets RID 4 rather than 3.
  EXPECT_EQ(c.one("SELECT seq FROM sqlite_sequence WHERE name = 'qmmaiex'"), "3");
  c.sql("INSERT INTO qmmaiex (S11, Z4, DAILY, PROGV, YYMMDD, HHMM) VALUES ('d', 1, 1, 1, 240102, 4);");
  EXPECT_EQ(c.one("SELECT max(RID) FROM qmmaiex"), "4");  // RID 3 is not handed out again
  EXPECT_EQ(c.column("SELECT RID FROM audit"), std::vector<std::string>{"4"});
  EXPECT_EQ(c.column(kIndexesQuery), kIndexes);
}

TEST(Catalog, AMainTableLeftInQmmaiexSaveIsRecoveredWithEveryRow) {
  struct Case {
    const char* name;
    const char* mainTableRows;  // what a later start put into a new, empty qmmaiex ("" for none)
    std::vector<std::string> recovered;
    std::vector<std::string> keptInSave;
  };
  // mainTableRows is null for no new table, empty for a new empty table; in the third case RID 2
  // already belongs to 'x', so saved row 'b' cannot move.
  const Case cases[] = {
      {"no qmmaiex", nullptr, {"1a", "2b", "4d"}, {}},
      {"an empty qmmaiex", "", {"1a", "2b", "4d"}, {}},
      {"a RID taken",
       "INSERT INTO qmmaiex (RID, S11, Z4, DAILY, PROGV, YYMMDD, HHMM) VALUES (2, 'x', 9, 9, 1, 250101, 1);",
       {"1a", "2x", "4d"},
       {"2b"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Catalog c;
    // An older program's conversion: the rename went through, the copy did not.
    c.sql(kOldMainTable);
    c.sql(
        "ALTER TABLE qmmaiex ADD NEWERCOL VARCHAR(7);"
        "CREATE INDEX K2 ON qmmaiex (S11); CREATE INDEX K13 ON qmmaiex (YYMMDD);"
        "INSERT INTO qmmaiex (S11, Z4, DAILY, PROGV, YYMMDD, HHMM, NEWERCOL) VALUES"
        " ('a', 1, 1, 1, 200101, 1, 'n'), ('b', 1, 1, 1, 200101, 2, 'n'), ('c', 1, 1, 1, 200101, 3, 'n'),"
        " ('d', 1, 1, 1, 200101, 4, 'n'), ('e', 1, 1, 1, 200101, 5, 'n');"
        "DELETE FROM qmmaiex WHERE RID IN (3, 5);"
        "ALTER TABLE qmmaiex RENAME TO qmmaiex_save;");
    if (k.mainTableRows) {
      c.sql(
          "CREATE TABLE qmmaiex (RID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, S11 VARCHAR(11) COLLATE NOCASE,"
          " Z4 INTEGER NOT NULL, DAILY INTEGER NOT NULL, PROGV INTEGER NOT NULL, YYMMDD INTEGER NOT NULL,"
          " HHMM INTEGER NOT NULL, WEBPROXYSENT INTEGER, UNIQUE (S11, YYMMDD, Z4, DAILY));");
      if (*k.mainTableRows) c.sql(k.mainTableRows);
    }
    c.env->makeInternalDbCatalog();
    EXPECT_NE(c.logbook().find("Will recover qmmaiex from qmmaiex_save"), std::string::npos);
    EXPECT_EQ(c.column("SELECT RID || S11 FROM qmmaiex ORDER BY RID"), k.recovered) << c.logbook();
    // Only rows that came from qmmaiex_save carry NEWERCOL 'n'; in the third case 2x was never
    // saved, so 2 rows match instead of 3.
    EXPECT_EQ(c.one("SELECT count(*) FROM qmmaiex WHERE NEWERCOL = 'n'"),
              std::to_string(k.recovered.size() - k.keptInSave.size()));
    // The counter comes from the saved table, 5, even though the highest surviving RID is 4.
    EXPECT_EQ(c.one("SELECT seq FROM sqlite_sequence WHERE name = 'qmmaiex'"), "5");
    EXPECT_EQ(c.column(kIndexesQuery), kIndexes);
    // K13 came along, so rows from before the web proxy keep their mark.
    EXPECT_EQ(c.one("SELECT count(*) FROM qmmaiex WHERE WEBPROXYSENT = 0"), "0");
    EXPECT_NE(c.one("SELECT sql FROM sqlite_master WHERE name='qmmaiex'").find("COLLATE NOCASE"), std::string::npos);
    if (k.keptInSave.empty()) {
      EXPECT_EQ(c.one("SELECT count(*) FROM sqlite_master WHERE name='qmmaiex_save'"), "0");
    } else {
      // The rows that could not move stay in qmmaiex_save, and their RIDs are logged.
      EXPECT_EQ(c.column("SELECT RID || S11 FROM qmmaiex_save"), k.keptInSave);
      EXPECT_NE(c.logbook().find("qmmaiex_save keeps the rows whose RID is already in qmmaiex: 2\r\n"),
                std::string::npos)
          << c.logbook();
    }
  }
}

TEST(Catalog, TheK13UpdateRunsOnceAlsoAfterAFailedFirstTry) {
  Catalog c;
  c.sql(kOldMainTable);
  c.sql(
      "INSERT INTO qmmaiex (S11, Z4, DAILY, PROGV, YYMMDD, HHMM) VALUES ('a', 1, 1, 1, 200101, 1);"
      "CREATE TRIGGER refuse BEFORE UPDATE ON qmmaiex BEGIN SELECT RAISE(ABORT, 'busy elsewhere'); END;");
  c.env->makeInternalDbCatalog();  // the update fails
  EXPECT_NE(c.logbook().find("busy elsewhere"), std::string::npos);
  // K13 is created only once the marking has succeeded, so its absence makes the next start try
  // again.
  EXPECT_EQ(c.one("SELECT count(*) FROM sqlite_master WHERE name = 'K13'"), "0");
  // Setting the marks to 1 shows whether the next run runs the marking.
  c.sql("DROP TRIGGER refuse; UPDATE qmmaiex SET WEBPROXYSENT = 1;");
  c.env->makeInternalDbCatalog();
  // The second run did the marking and reset the old row to 0.
  EXPECT_EQ(c.one("SELECT WEBPROXYSENT FROM qmmaiex"), "0");
  c.sql("UPDATE qmmaiex SET WEBPROXYSENT = 1;");
  c.env->makeInternalDbCatalog();
  // With K13 now present, the third run leaves the row's mark alone.
  EXPECT_EQ(c.one("SELECT WEBPROXYSENT FROM qmmaiex"), "1");
}

TEST(Catalog, TheClientProgramCreatesNothing) {
  // Started under the client's executable name, the environment records the catalog path but
  // creates no file.
  Catalog c("QelClient.exe");
  c.env->makeInternalDbCatalog();
  EXPECT_EQ(c.env->DbConnections[0].name, c.file);
  EXPECT_FALSE(PathExists(c.file));
}

TEST(Catalog, DamagedOrUnreachableFilesAreLoggedAndLeftAlone) {
  const struct {
    const char* name;
    // The first two cases write these bytes as catalog.db3; the network case writes nothing and
    // moves the folder to a UNC path.
    std::string bytes;  // empty: the path is replaced by a network one
  } cases[] = {
      {"random bytes", std::string(5000, '\x42')},
      {"truncated", std::string("SQLite format 3\0", 16) + std::string(200, '\x07')},
      {"network", ""},
  };
  for (const auto& k : cases) {
    Catalog c;
    if (k.bytes.empty()) c.env->ClientSaveDir = "\\\\127.0.0.1\\share\\userdata";
    else WriteFileBytes(c.file, k.bytes);
    // A file that cannot be opened as a database must be logged, not thrown out of the call.
    EXPECT_NO_THROW(c.env->makeInternalDbCatalog());
    EXPECT_NE(c.sqlLog().find("Open DB3 "), std::string::npos) << k.name;
    if (k.bytes.empty()) {
      EXPECT_NE(c.sqlLog().find("error: Error: DB file is on network!"), std::string::npos);
      EXPECT_NE(c.logbook().find("? Database not initialized\r\n"), std::string::npos) << c.logbook();
    } else {
      // A damaged file is neither repaired nor overwritten.
      EXPECT_EQ(ReadFileBytes(c.file), k.bytes) << k.name;
    }
  }
}

TEST(Catalog, TwoProgramsStartingAtOnceLeaveACompleteSchemaAndEveryRow) {
  Catalog c;
  // Rows seeded before the runners start must still be there after both of them have run.
  c.sql(
      "CREATE TABLE qmfirstd (S11 VARCHAR(11) COLLATE NOCASE PRIMARY KEY, Z4 INTEGER NOT NULL );"
      "INSERT INTO qmfirstd VALUES ('ABC12345678', 1), ('XYZ00000001', 2);");
  // The runner gets the save folder as its one argument, quoted so a path with spaces stays whole.
  const AnsiString runner = "\"" + ExeDir() + "\\catalog_runner.exe\" \"" + c.env->ClientSaveDir + "\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION p[2] = {};
  for (auto& pi : p) {
    // CreateProcessW may write into its command line, so each process gets its own writable copy.
    std::wstring cmd = AnsiToWide(runner);
    ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  }
  HANDLE both[2] = {p[0].hProcess, p[1].hProcess};
  // TRUE waits for both processes; WAIT_OBJECT_0 means both ended within the 120 seconds.
  ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 120000), WAIT_OBJECT_0);
  for (auto& pi : p) {
    // Starting at 1 makes a failed GetExitCodeProcess count as a failed runner.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // A further start after both runners must find the schema complete and still add nothing.
  c.env->makeInternalDbCatalog();  // the one more start
  EXPECT_EQ(c.column(kTablesQuery), kTables);
  EXPECT_EQ(c.column(kIndexesQuery), kIndexes);
  EXPECT_EQ(c.column("SELECT S11 FROM qmfirstd ORDER BY S11"),
            (std::vector<std::string>{"ABC12345678", "XYZ00000001"}));
}
