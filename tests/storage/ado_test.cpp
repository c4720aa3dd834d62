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


TEST(AdoBackEnd, StatementsParametersRowsAndTransactionsGoThroughTheConnection) {
  cADODOUBLE ado;
  ado.server.rows = {{"K2  "}, {"K3"}};
  cDBCONNECTION d("Provider=SQLOLEDB;Data Source=127.0.0.1");
  cSQLITE3 db("ado", &d, false, false);
  EXPECT_FALSE(db.autoConvert);
  db.commandTimeout = 30;
  ASSERT_TRUE(db.prepare("SELECT S11 FROM t WHERE S11 = :S11 AND Z4 = ?"));
  EXPECT_TRUE(db.bind(":S11", AnsiString("\xC1")));
  EXPECT_TRUE(db.bind(2, 5));
  std::vector<AnsiString> names;
  while (db.stepQuery()) names.push_back(db.getString(0));
  EXPECT_EQ(names, (std::vector<AnsiString>{"K2", "K3"}));  // trailing blanks go
  EXPECT_TRUE(db.finalize());
  EXPECT_TRUE(db.startTrans());
  db.errorFlag = true;
  EXPECT_TRUE(db.completeTrans());
  NoCaseNameSet indexes;
  EXPECT_TRUE(db.getTableIndexes("qmmaiex", indexes));
  EXPECT_EQ(ado.server.calls,
            (std::vector<std::string>{"no prompt", "connect Provider=SQLOLEDB;Data Source=127.0.0.1", "open",
                                      "timeout 30", "sql SELECT S11 FROM t WHERE S11 = :S11 AND Z4 = ?",
                                      "param S11=text \xC1", "param #1=int 5", "begin", "rollback", "timeout 30",
                                      "sql sp_helpindex qmmaiex "}));
  EXPECT_EQ(indexes.size(), 2u);
  EXPECT_EQ(indexes.count("k2") + indexes.count("K3"), 2u);
}

TEST(AdoBackEnd, ARefusedConnectionNamesTheStep) {
  cADODOUBLE ado;
  ado.server.refuseOpen = "Login failed for user 'sa'.";
  cDBCONNECTION d("Provider=SQLOLEDB;Data Source=127.0.0.1");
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
  std::printf("real ADO here: %s %s\n", db.errorText.c_str(), log.c_str());
  cSQLITE3::setLogFolder("");
}
