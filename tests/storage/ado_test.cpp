// The ADO side of cSQLITE3 against a recording double (a store's SQL Server
// cannot run here), and the real ADODB objects as far as Wine has them.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/exception.h"
#include "storage/sql_log.h"
#include "storage/sqlite3_db.h"
#include "tests/common/test_support.h"
#include "tests/doubles/ado_double.h"

using namespace rxtest;

// The double records every call the connection makes as a string, so the whole sequence of
// prepare, bind, step, transaction and index query is checked at once.
TEST(AdoBackEnd, StatementsParametersRowsAndTransactionsGoThroughTheConnection) {
  cADODOUBLE ado;
  // The first row has trailing blanks, which getString must strip.
  ado.server.rows = {{"K2  "}, {"K3"}};
  cDBCONNECTION d("Provider=SQLOLEDB;Data Source=127.0.0.1");
  cSQLITE3 db("ado", &d, false, false);
  EXPECT_FALSE(db.autoConvert);
  db.commandTimeout = 30;
  // The named :S11 reaches the server as "?" (see the call list), while the "?" already present
  // keeps its position.
  ASSERT_TRUE(db.prepare("SELECT S11 FROM t WHERE S11 = :S11 AND Z4 = ?"));
  // The byte is passed through as text unchanged, as "param #0" shows.
  EXPECT_TRUE(db.bind(":S11", AnsiString("\xC1")));
  // Binding positions start at 1 while the server's parameters start at #0, so position 2 becomes
  // "param #1".
  EXPECT_TRUE(db.bind(2, 5));
  std::vector<AnsiString> names;
  while (db.stepQuery()) names.push_back(db.getString(0));
  EXPECT_EQ(names, (std::vector<AnsiString>{"K2", "K3"}));  // trailing blanks go
  EXPECT_TRUE(db.finalize());
  EXPECT_TRUE(db.startTrans());
  // With errorFlag set, completeTrans sends "rollback" instead of a commit and still returns true.
  db.errorFlag = true;
  EXPECT_TRUE(db.completeTrans());
  NoCaseNameSet indexes;
  // The index query is sent as sp_helpindex, with the timeout set again first; the double's two
  // rows become the two index names.
  EXPECT_TRUE(db.getTableIndexes("qmmaiex", indexes));
  EXPECT_EQ(ado.server.calls, (std::vector<std::string>{
                                  "no prompt", "connect Provider=SQLOLEDB;Data Source=127.0.0.1", "open", "timeout 30",
                                  "sql SELECT S11 FROM t WHERE S11 = ? AND Z4 = ?", "param #0=text \xC1",
                                  "param #1=int 5", "begin", "rollback", "timeout 30", "sql sp_helpindex qmmaiex "}));
  EXPECT_EQ(indexes.size(), 2u);
  // The set ignores case, so "k2" matches the row "K2".
  EXPECT_EQ(indexes.count("k2") + indexes.count("K3"), 2u);
}

TEST(AdoBackEnd, NamedParametersReachADODBAsPositions) {
  // Each case gives the SQL, the name bound, the command text the server should receive and the
  // parameters that binding that name sets.
  const struct {
    const char* sql;
    const char* name;
    const char* sent;                 // the command text ADODB receives
    std::vector<std::string> params;  // what binding the name sets
  } cases[] = {
      {"UPDATE t SET a = :A, b = :B WHERE c = :A",
       ":A",
       "UPDATE t SET a = ?, b = ? WHERE c = ?",
       {"param #0=int 7", "param #2=int 7"}},
      {"SELECT ':A', \":A\", [x:A] FROM t WHERE d = :a_1",
       ":A_1",
       "SELECT ':A', \":A\", [x:A] FROM t WHERE d = ?",
       {"param #0=int 7"}},
      {"SELECT 1 WHERE a = ? AND b = :b", "b", "SELECT 1 WHERE a = ? AND b = ?", {"param #1=int 7"}},
      {"SELECT '12:30', :x", ":x", "SELECT '12:30', ?", {"param #0=int 7"}},
  };
  // Calls are cleared after prepare so that only the bind's calls are compared; the second prepare
  // then captures the text that was sent.
  for (const auto& c : cases) {
    cADODOUBLE ado;
    cDBCONNECTION d("Provider=SQLOLEDB;Data Source=127.0.0.1");
    cSQLITE3 db("ado", &d, false, false);
    ASSERT_TRUE(db.prepare(c.sql));
    ado.server.calls.clear();
    // A name used twice sets every position it appears in, and names match without regard to case
    // or to a leading colon. Text in quotes or brackets is not scanned, so ':A' or '12:30' is not
    // a parameter.
    EXPECT_TRUE(db.bind(c.name, 7)) << c.sql << " " << db.errorText;
    EXPECT_EQ(ado.server.calls, c.params) << c.sql;
    ado.server.calls.clear();
    ASSERT_TRUE(db.prepare(c.sql));
    EXPECT_EQ(ado.server.calls, std::vector<std::string>{"sql " + std::string(c.sent)});
  }

  cADODOUBLE ado;
  cDBCONNECTION d("Provider=SQLOLEDB;Data Source=127.0.0.1");
  cSQLITE3 db("ado", &d, false, false);
  ASSERT_TRUE(db.prepare("INSERT INTO t VALUES (:S11, ?)"));
  ado.server.calls.clear();
  // An unknown name fails, sets errorFlag and names the parameter without its colon.
  EXPECT_FALSE(db.bind(":Z4", 1));
  EXPECT_EQ(db.errorText, "Parameter 'Z4' not found");
  EXPECT_TRUE(db.errorFlag);
  // A bare colon is refused.
  EXPECT_FALSE(db.bind(":", 1));
  // A length of -1 takes the text up to the NUL, which gives "abc".
  EXPECT_TRUE(db.bind(2, "abc\0def", -1));  // up to the NUL
  EXPECT_TRUE(db.bind(1, "abcdef", 2));
  EXPECT_EQ(ado.server.calls, (std::vector<std::string>{"param #1=text abc", "param #0=text ab"}));
}

// tickCount is replaced by a counter the test advances, so the elapsed time is exact.
TEST(AdoBackEnd, TheStatementTimerRunsFromPrepareToFinalize) {
  TempDir dir;
  cSQLITE3::setLogFolder(dir.path());
  DWORD now = 5000;
  {
    cSYSCALLSOVERRIDE clock;
    clock.calls.tickCount = [&now] { return now; };
    cADODOUBLE ado;
    cDBCONNECTION d("Provider=SQLOLEDB;Data Source=127.0.0.1");
    cSQLITE3 db("slow ado", &d, false, false);
    ASSERT_TRUE(db.prepare("SELECT 1"));
    now += 250;
    // Prepare and finalize are 250 ms apart, and that statement produces the log line.
    EXPECT_TRUE(db.finalize());
    ASSERT_TRUE(db.prepare("SELECT 2"));
    now += 150;
    // These 150 ms leave no line, so the log holds a single line.
    EXPECT_TRUE(db.finalize());
  }
  // The log folder is reset so that later tests do not write into this test's temporary folder,
  // which is deleted when the test ends.
  cSQLITE3::setLogFolder("");
  std::string log;
  for (const auto& f : ListFiles(dir.path())) log += ReadFileBytes(dir / f);
  const std::vector<std::string> lines = SplitLines(log);
  ASSERT_EQ(lines.size(), 1u) << log;
  // The first 24 characters of the line are skipped; the rest names the connection and its time.
  EXPECT_EQ(lines[0].substr(24), "slow ado elapsed 250 ms");
}

TEST(AdoBackEnd, ARefusedConnectionNamesTheStep) {
  cADODOUBLE ado;
  // The double refuses the open with this server text, which must appear in the exception.
  ado.server.refuseOpen = "Login failed for user 'sa'.";
  cDBCONNECTION d("Provider=SQLOLEDB;Data Source=127.0.0.1");
  // The third argument, true, makes failures throw; the message names both prepare and its connect
  // step.
  cSQLITE3 db("ado", &d, true, false);
  try {
    db.prepare("SELECT 1");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "cSQLITE3::prepare(connect): Login failed for user 'sa'.");
  }
}

TEST(AdoBackEnd, TheRealAdoObjectsFailWithAClearTextUnderWine) {
  TempDir dir;
  cSQLITE3::setLogFolder(dir.path());
  // Wine creates ADODB.Connection but cannot drive it; on Windows this would
  // be refused by the (absent) server on the loopback port.
  cDBCONNECTION d("Provider=SQLOLEDB;Data Source=127.0.0.1,1;Network Library=DBMSSOCN;Connect Timeout=1");
  cSQLITE3 db("real ado", &d, false, false);
  EXPECT_FALSE(db.prepare("SELECT 1"));
  EXPECT_FALSE(db.errorText.empty());
  std::string log;
  for (const auto& f : ListFiles(dir.path())) log += ReadFileBytes(dir / f);
  // Either the object could not be set up (logged) or the connection failed.
  if (db.errorText == "Database not initialized") {
    EXPECT_NE(log.find(" real ado Tid="), std::string::npos) << log;
  }
  // The text is printed only to show what happened; nothing is asserted on it.
  std::printf("real ADO here: %s %s\n", db.errorText.c_str(), log.c_str());
  cSQLITE3::setLogFolder("");
}
