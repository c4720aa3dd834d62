// The ADO side of cSQLITE3 against a recording double (a store's SQL Server
// cannot run here), and the real ADODB objects as far as Wine has them.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/exception.h"
#include "storage/sql_log.h"
#include "storage/sqlite3_db.h"
#include "tests/common/test_support.h"

using namespace rxtest;

namespace {

// Stands for SQL Server behind ADO: remembers what it was asked and serves rows.
struct AdoServer {
  std::vector<std::string> calls;
  std::vector<std::vector<AnsiString>> rows;
  std::string refuseOpen;  // the provider's text when the connection is refused
};

class FakeQuery : public iADOQUERY {
 public:
  explicit FakeQuery(AdoServer& s) : s_(s) {}
  void SetCommandTimeout(int seconds) override { s_.calls.push_back("timeout " + std::to_string(seconds)); }
  void SetSql(const AnsiString& sql) override { s_.calls.push_back("sql " + sql); }
  void SetParam(const AnsiString& name, const AdoValue& v) override {
    s_.calls.push_back("param " + name + "=" + Text(v));
  }
  void SetParamAt(int index, const AdoValue& v) override {
    s_.calls.push_back("param #" + std::to_string(index) + "=" + Text(v));
  }
  void ExecSQL() override { s_.calls.push_back("exec"); }
  void Open() override { at_ = 0; }
  bool Eof() override { return at_ >= s_.rows.size(); }
  void Next() override { ++at_; }
  AnsiString FieldText(const AnsiString& name) override { return name == "INDEX_NAME" ? s_.rows[at_][0] : "?"; }
  AnsiString FieldText(int index) override { return s_.rows[at_][static_cast<size_t>(index)]; }
  void Close() override {}

 private:
  static std::string Text(const AdoValue& v) {
    if (auto i = std::get_if<int>(&v)) return "int " + std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) return "double " + std::to_string(*d);
    return "text " + std::get<AnsiString>(v);
  }
  AdoServer& s_;
  size_t at_ = 0;
};

class FakeConnection : public iADOCONNECTION {
 public:
  explicit FakeConnection(AdoServer& s) : s_(s) {}
  void SetLoginPrompt(bool p) override { s_.calls.push_back(p ? "prompt" : "no prompt"); }
  void SetConnectionString(const AnsiString& t) override { s_.calls.push_back("connect " + t); }
  void SetCommandTimeout(int) override {}
  void Open() override {
    if (!s_.refuseOpen.empty()) throw EAdoError(s_.refuseOpen);
    if (!open_) s_.calls.push_back("open");
    open_ = true;
  }
  bool Connected() const override { return open_; }
  void Close() override { open_ = false; }
  void Execute(const AnsiString& sql) override { s_.calls.push_back("execute " + sql); }
  std::unique_ptr<iADOQUERY> NewQuery() override { return std::make_unique<FakeQuery>(s_); }
  void BeginTrans() override { s_.calls.push_back("begin"); }
  void CommitTrans() override { s_.calls.push_back("commit"); }
  void RollbackTrans() override { s_.calls.push_back("rollback"); }

 private:
  AdoServer& s_;
  bool open_ = false;
};

struct UsingFakeAdo {
  AdoServer server;
  AdoConnectionMaker previous =
      SetAdoConnectionMaker([this] { return std::make_unique<FakeConnection>(server); });
  ~UsingFakeAdo() { SetAdoConnectionMaker(previous); }
};

}  // namespace

TEST(AdoBackEnd, StatementsParametersRowsAndTransactionsGoThroughTheConnection) {
  UsingFakeAdo ado;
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
  UsingFakeAdo ado;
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
