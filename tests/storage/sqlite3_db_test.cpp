/*
 * Tests cSQLITE3 against real SQLite files: the round trip of single-byte Greek text through
 * UTF-8, and failures that set errorFlag and errorText or throw. It also covers transactions,
 * case-insensitive schema queries, refused network paths, damaged and locked files, and the SQL
 * log. Db gives each test its own database path, points the log at that folder and replaces sleep
 * with a recorder, so retries cost no time and can be counted. The last test checks the catalog's
 * SQL texts for SQLite and for SQL Server.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/exception.h"
#include "storage/catalog_schema.h"
#include "storage/sql_log.h"
#include "storage/sqlite3_db.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// A database file of the test's own, with the SQL log beside it and no real waiting.
struct Db {
  // Declared first so it is destroyed last, after ~Db has reset the log folder that points into
  // it.
  TempDir dir;
  cDBCONNECTION descriptor;
  std::vector<DWORD> waits;
  cSYSCALLSOVERRIDE noWaiting;
  Db() {
    descriptor.name = dir / "test.db3";
    cSQLITE3::setLogFolder(dir.path());
    // Each requested wait is recorded instead of slept.
    noWaiting.calls.sleep = [this](DWORD ms) { waits.push_back(ms); };
  }
  ~Db() { cSQLITE3::setLogFolder(""); }
  std::string sqlLog() { return ReadDailyFiles(dir.path(), "sql3log"); }
};

const char* kGreek = "\xC1\xE8\xDE\xED\xE1";  // "Αθήνα"

}  // namespace

TEST(Sqlite3, GreekTextIsUtf8InTheFileAndGreekAgainWhenRead) {
  Db t;
  cSQLITE3 db("test", &t.descriptor, false, false);
  // A new file is opened in WAL journal mode.
  EXPECT_EQ(db.queryString("PRAGMA journal_mode"), "wal");
  ASSERT_TRUE(
      db.exec("CREATE TABLE t (S11 VARCHAR(11) COLLATE NOCASE PRIMARY KEY, N INTEGER, R REAL)", nullptr, nullptr));
  // The third value is bound by its number, 3.
  ASSERT_TRUE(db.prepare("INSERT INTO t (S11, N, R) VALUES (:S11, :N, ?3)"));
  EXPECT_TRUE(db.bind(":S11", AnsiString(kGreek)));
  EXPECT_TRUE(db.bind(":N", 42));
  EXPECT_TRUE(db.bind(3, 2.5));
  EXPECT_TRUE(db.stepDo());
  EXPECT_TRUE(db.finalize());
  ASSERT_TRUE(db.prepare("SELECT S11, N, R, hex(S11) AS H, NULL AS Z FROM t"));
  ASSERT_TRUE(db.stepQuery());
  // Column names match without regard to case.
  EXPECT_EQ(db.getString("s11"), kGreek);
  EXPECT_EQ(db.getString(1), "42");
  EXPECT_EQ(db.getString("R"), "2.5");
  // Ten bytes for five characters show that the file holds UTF-8 rather than the single-byte text
  // that was bound.
  EXPECT_EQ(db.getString("H"), "CE91CEB8CEAECEBDCEB1");
  // A NULL value, an unknown name and an index past the last column all read as an empty string.
  EXPECT_EQ(db.getString("Z"), "");
  EXPECT_EQ(db.getString("nope"), "");
  EXPECT_EQ(db.getString(9), "");
  EXPECT_FALSE(db.stepQuery());
  EXPECT_FALSE(db.errorFlag);
  EXPECT_TRUE(db.finalize());
}

TEST(Sqlite3, FailuresSetTheFlagAndNameTheOperation) {
  Db t;
  cSQLITE3 db("test", &t.descriptor, false, false);
  ASSERT_TRUE(db.exec("CREATE TABLE t (K INTEGER PRIMARY KEY); INSERT INTO t VALUES (1)", nullptr, nullptr));

  ASSERT_TRUE(db.prepare("SELECT K FROM t WHERE K = 5"));
  EXPECT_FALSE(db.stepQuery());  // no rows is no error
  EXPECT_FALSE(db.errorFlag);

  ASSERT_TRUE(db.prepare("SELECT K FROM t"));
  // stepDo expects no result row, so getting one counts as a failure.
  EXPECT_FALSE(db.stepDo());  // a row where none was expected
  EXPECT_TRUE(db.errorFlag);

  ASSERT_TRUE(db.prepare("INSERT INTO t VALUES (:K)"));
  EXPECT_FALSE(db.bind(":X", 1));
  EXPECT_EQ(db.errorText.rfind("SQL bind error ", 0), 0u) << db.errorText;
  // Positions start at 1, so 0 is refused.
  EXPECT_FALSE(db.bind(0, AnsiString("x")));
  EXPECT_EQ(db.errorText, " binf numbering below 1");
  EXPECT_TRUE(db.bind(":K", 1));
  // Key 1 is already in the table from the setup.
  EXPECT_FALSE(db.stepDo());  // duplicate key
  EXPECT_EQ(db.lastResult, SQLITE_CONSTRAINT);
  // The next prepare releases that statement and reports its failure.
  EXPECT_FALSE(db.prepare("SELECT 1"));
  EXPECT_NE(db.errorText.find("UNIQUE constraint failed"), AnsiString::npos) << db.errorText;
  EXPECT_TRUE(db.prepare("SELECT 1"));
  db.finalize();

  // The cases run in order on the same connection, so the fifth case's prepare reports the failure
  // left by the fourth case's insert.
  cSQLITE3 throwing("test", &t.descriptor, true, false);
  const struct {
    std::function<void(cSQLITE3&)> call;
    const char* prefix;
  } cases[] = {
      {[](cSQLITE3& d) { d.prepare("SELEC 1"); }, "cSQLITE3::prepare: near \"SELEC\": syntax error"},
      {[](cSQLITE3& d) { d.exec("DROP TABLE none", nullptr, nullptr); }, "cSQLITE3::exec: no such table: none"},
      {[](cSQLITE3& d) {
         d.prepare("SELECT K FROM t");
         d.stepDo();
       },
       "cSQLITE3::stepDo: "},
      {[](cSQLITE3& d) {
         d.prepare("INSERT INTO t VALUES (1)");
         d.stepDo();
       },
       "cSQLITE3::stepDo: UNIQUE constraint failed"},
      {[](cSQLITE3& d) { d.prepare("SELECT 1"); }, "cSQLITE3::prepare (finalize): UNIQUE constraint failed"},
      {[](cSQLITE3& d) { d.bind(0, AnsiString("x")); }, "cSQLITE3::bind binf numbering below 1"},
  };
  for (const auto& c : cases) {
    try {
      c.call(throwing);
      ADD_FAILURE() << "no exception for " << c.prefix;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
    }
  }
}

TEST(Sqlite3, AQueryThatThrowsLeavesNoStatementBehind) {
  Db t;
  cSQLITE3 db("test", &t.descriptor, true, false);
  // Prepares, then fails at its step.
  EXPECT_THROW(db.queryString("SELECT abs(-9223372036854775807 - 1)"), Exception);
  EXPECT_NO_THROW(db.prepare("SELECT 7"));
  EXPECT_TRUE(db.stepQuery());
  EXPECT_EQ(db.getString(0), "7");
  db.finalize();
}

TEST(Sqlite3, CompleteTransRollsBackAfterAFailedStep) {
  Db t;
  cSQLITE3 db("test", &t.descriptor, false, false);
  ASSERT_TRUE(db.exec("CREATE TABLE t (K INTEGER PRIMARY KEY)", nullptr, nullptr));
  // The first round's duplicate insert makes completeTrans roll back, so the table is empty again
  // and the second round's insert commits one row.
  for (bool fail : {true, false}) {
    ASSERT_TRUE(db.startTrans());
    EXPECT_TRUE(db.inTransaction);
    db.prepare("INSERT INTO t VALUES (7)");
    db.stepDo();
    if (fail) {
      db.prepare("INSERT INTO t VALUES (7)");  // fails: the key is taken
      db.stepDo();
    }
    db.finalize();
    // The second round expects false although the first round left the flag true, so a call in
    // that round clears it.
    EXPECT_EQ(db.errorFlag, fail);
    EXPECT_TRUE(db.completeTrans());
    EXPECT_FALSE(db.inTransaction);
    // completeTrans leaves the flag as it found it.
    EXPECT_EQ(db.errorFlag, fail);
    EXPECT_EQ(db.queryString("SELECT count(*) FROM t"), fail ? "0" : "1");
  }
}

TEST(Sqlite3, SchemaQueriesIgnoreCase) {
  Db t;
  cSQLITE3 db("test", &t.descriptor, false, false);
  ASSERT_TRUE(db.exec("CREATE TABLE Tab (A INTEGER, b TEXT); CREATE INDEX K1 ON Tab (A)", nullptr, nullptr));
  NoCaseNameSet tables, fields, indexes;
  EXPECT_TRUE(db.getDatabaseTables(tables));
  EXPECT_TRUE(db.getTableFields("tab", fields));
  EXPECT_TRUE(db.getTableIndexes("TAB", indexes));
  EXPECT_EQ(tables.count("TAB"), 1u);
  EXPECT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields.count("a") + fields.count("B"), 2u);
  EXPECT_EQ(indexes.size(), 1u);
  EXPECT_EQ(indexes.count("k1"), 1u);
}

TEST(Sqlite3, NetworkAndUnknownPlacesAreRefusedBeforeAnythingIsOpened) {
  Db t;
  const auto real = SysCalls().driveType;
  // N: reports a remote drive and U: an unknown one; other roots go to the real call.
  t.noWaiting.calls.driveType = [&](const char* root) {
    if (root && std::string(root) == "N:\\") return static_cast<UINT>(DRIVE_REMOTE);
    if (root && std::string(root) == "U:\\") return static_cast<UINT>(DRIVE_UNKNOWN);
    return real(root);
  };
  const std::pair<const char*, const char*> cases[] = {
      {"\\\\127.0.0.1\\share\\catalog.db3", "Error: DB file is on network!"},
      {"//127.0.0.1/share/catalog.db3", "Error: DB file is on network!"},
      {"\\/127.0.0.1/share/catalog.db3", "Error: DB file is on network!"},
      {"N:\\data\\catalog.db3", "Error: DB file on unknown media or on network!"},
      {"U:\\data\\catalog.db3", "Error: DB file on unknown media or on network!"},
  };
  for (const auto& [file, text] : cases) {
    cDBCONNECTION d;
    d.name = file;
    cSQLITE3 db("Refused", &d, true, false);
    // The refusal is logged when the connection is built, before any statement.
    EXPECT_NE(t.sqlLog().find(AnsiString(" Refused Open DB3 ") + file + " error: " + text + "\r\n"), std::string::npos)
        << t.sqlLog();
    try {
      db.prepare("SELECT 1");
      ADD_FAILURE();
    } catch (const Exception& e) {
      // Nothing was opened, so the first prepare has no database.
      EXPECT_STREQ(e.what(), "cSQLITE3::prepare Database not initialized");
    }
  }
  // Refused paths are not retried.
  EXPECT_TRUE(t.waits.empty());
}

TEST(Sqlite3, AFileThatIsNoDatabaseIsLeftAloneWithoutRetries) {
  const std::pair<const char*, std::string> cases[] = {
      {"random bytes", std::string(4096, '\x5A')},
      {"truncated", std::string("SQLite format 3\0", 16) + std::string(84, '\x01')},
  };
  for (const auto& [what, bytes] : cases) {
    Db t;
    WriteFileBytes(t.descriptor.name, bytes);
    cSQLITE3 db("Damaged", &t.descriptor, false, false);
    EXPECT_FALSE(db.prepare("SELECT 1")) << what;
    EXPECT_NE(t.sqlLog().find("Damaged Open DB3 " + t.descriptor.name + " error: "), std::string::npos)
        << what << t.sqlLog();
    // The file is left byte for byte as it was.
    EXPECT_EQ(ReadFileBytes(t.descriptor.name), bytes) << what;
    EXPECT_TRUE(t.waits.empty()) << what;
  }
}

TEST(Sqlite3, ALockedDatabaseIsRetriedTenTimesAtMost) {
  Db t;
  {
    cSQLITE3 create("create", &t.descriptor, false, false);
    // Leaving the file in DELETE mode means the later open must switch it to WAL, which needs the
    // lock the holder keeps.
    create.exec("PRAGMA journal_mode=DELETE; CREATE TABLE t (K INTEGER)", nullptr, nullptr);
  }
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(AnsiToUtf8(t.descriptor.name).c_str(), &holder), SQLITE_OK);
  // A separate connection keeps an exclusive lock until the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    cSQLITE3 db("Locked", &t.descriptor, false, false);
    EXPECT_FALSE(db.prepare("SELECT 1"));
  }
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // Ten attempts with nine 1000 ms waits between them.
  EXPECT_EQ(t.waits, std::vector<DWORD>(9, 1000));
  EXPECT_NE(t.sqlLog().find("Locked Open DB3 " + t.descriptor.name + " error: Set WAL: database is locked"),
            std::string::npos)
      << t.sqlLog();
}

TEST(Sqlite3, NoLogFolderNoLogFile) {
  TempDir dir;
  cDBCONNECTION d;
  d.name = "\\\\127.0.0.1\\share\\x.db3";
  // The folder that was the log folder gets the refusal's line ...
  cSQLITE3::setLogFolder(dir.path());
  { cSQLITE3 db("loud", &d, false, false); }
  ASSERT_FALSE(ListFiles(dir.path()).empty());
  for (const auto& f : ListFiles(dir.path())) DeleteFileW(AnsiToWide(dir / f).c_str());
  // ... and nothing once there is none, neither there nor in the current folder.
  cSQLITE3::setLogFolder("");
  const auto here = ListFiles(".");
  { cSQLITE3 db("quiet", &d, false, false); }
  // Without a log folder, a direct write produces no file in the old folder or in the current one.
  writeSqlLog("quiet", "nothing");
  EXPECT_TRUE(ListFiles(dir.path()).empty());
  EXPECT_EQ(ListFiles("."), here);
  EXPECT_EQ(SqlLogFolder(), "");
}

TEST(Sqlite3, ALockedSqlLogIsGivenUpAfterThreeSecondsOfACoarseTimer) {
  TempDir dir;
  cSQLITE3::setLogFolder(dir.path());
  EventLogRecorder events;
  // Makes the lock retries pause in coarse timer steps that are counted rather than slept.
  CoarseLockTimer timer;
  SYSTEMTIME st;
  GetLocalTime(&st);
  // The same daily name that the log writer uses, so its lock attempt meets the test's lock.
  const AnsiString file = dir / StrFormat("sql3log%04d%02d%02d.txt", st.wYear, st.wMonth, st.wDay);
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED ov = {};
  // An exclusive lock on the first 10 bytes stays in place while writeSqlLog runs.
  ASSERT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 10, 0, &ov));
  writeSqlLog("locked", "out");
  UnlockFile(h, 0, 0, 10, 0);
  CloseHandle(h);
  cSQLITE3::setLogFolder("");
  // Three seconds in 16 ms steps: 3000 / 16 = 187 in integer division, plus one, gives 188 pauses.
  EXPECT_EQ(timer.pauses, 3000u / 16u + 1u);
  // The give-up is reported to the event log with the Windows error of the failed lock.
  EXPECT_EQ(events.texts, std::vector<AnsiString>{"Failed to lock SQL3 log, error 33"});
}

TEST(CatalogSql, TextsForSqliteAndForSqlServer) {
  EXPECT_EQ(CreateTableSql(*FindCatalogTable("qmfirstd"), false),
            "CREATE TABLE qmfirstd (S11 VARCHAR(11) COLLATE NOCASE PRIMARY KEY, Z4 INTEGER NOT NULL )");
  // The SQL Server form drops COLLATE NOCASE and leaves its surrounding spaces.
  EXPECT_EQ(CreateTableSql(*FindCatalogTable("qmfirstd"), true),
            "CREATE TABLE qmfirstd (S11 VARCHAR(11)  PRIMARY KEY, Z4 INTEGER NOT NULL )");
  const std::pair<const char*, const char*> types[] = {
      {"INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT", "INTEGER NOT NULL PRIMARY KEY IDENTITY(1,1)"},
      {"VARCHAR(125) NOT NULL collate nocase", "VARCHAR(125) NOT NULL "},
      {"int autoIncrement COLLATE NOCASE x COLLATE  NOCASE", "int IDENTITY(1,1)  x COLLATE  NOCASE"},
      {"NUMERIC(18,2)", "NUMERIC(18,2)"},
  };
  for (const auto& [in, out] : types) EXPECT_EQ(AdaptTypeForAdo(in), out) << in;
  EXPECT_EQ(AddColumnSql("qmmaiex", "LINESENT", "INTEGER", false), "ALTER TABLE qmmaiex ADD LINESENT INTEGER");
  // For SQL Server the index is qualified by its table.
  EXPECT_EQ(DropIndexSql("qmmaiex", "K1", true), "DROP INDEX qmmaiex.K1");
  EXPECT_EQ(DropIndexSql("qmmaiex", "K1", false), "DROP INDEX K1");
  // These counts fix the size of the catalog; adding a table or an index changes them.
  EXPECT_EQ(CatalogTables().size(), 18u);
  EXPECT_EQ(CatalogIndexes().size(), 13u);
}
