/*
 * Fakes ADO connections and queries that share one sADOSERVER. cADODOUBLE installs a connection
 * factory in its override; each connection hands out queries bound to the same server, and calls
 * of interest are appended to server.calls as short texts. Queries serve server.rows, while
 * refuseOpen, refuseExecute and foreignFailure make Open or ExecSQL throw.
 */
#include "tests/doubles/ado_double.h"

namespace {

class cFAKEQUERY : public iADOQUERY {
 public:
  explicit cFAKEQUERY(sADOSERVER& s) : s_(s) {}
  void SetCommandTimeout(int seconds) override { s_.calls.push_back("timeout " + std::to_string(seconds)); }
  void SetSql(const AnsiString& sql) override { s_.calls.push_back("sql " + sql); }
  void SetParamAt(int index, const AdoValue& v) override {
    s_.calls.push_back("param #" + std::to_string(index) + "=" + Text(v));
  }
  void ExecSQL() override {
    struct sPROVIDERERROR {
      long code;
    };
    // Checked before refuseExecute, so this unrelated type is thrown when both are set.
    if (s_.foreignFailure) throw sPROVIDERERROR{static_cast<long>(0x80004005)};
    if (!s_.refuseExecute.empty()) throw EAdoError(s_.refuseExecute);
    s_.calls.push_back("exec");
  }
  // Open only rewinds, so each query walks the same rows and Eof holds at once when rows is empty.
  void Open() override { at_ = 0; }
  bool Eof() override { return at_ >= s_.rows.size(); }
  void Next() override { ++at_; }
  // By name only INDEX_NAME is served, from the row's first column; any other name gives "?".
  AnsiString FieldText(const AnsiString& name) override { return name == "INDEX_NAME" ? s_.rows[at_][0] : "?"; }
  // The index must lie inside the current row.
  AnsiString FieldText(int index) override { return s_.rows[at_][static_cast<size_t>(index)]; }
  void Close() override {}

 private:
  static std::string Text(const AdoValue& v) {
    if (auto i = std::get_if<int>(&v)) return "int " + std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) return "double " + std::to_string(*d);
    return "text " + std::get<AnsiString>(v);
  }
  sADOSERVER& s_;
  size_t at_ = 0;
};

class cFAKECONNECTION : public iADOCONNECTION {
 public:
  explicit cFAKECONNECTION(sADOSERVER& s) : s_(s) {}
  void SetLoginPrompt(bool p) override { s_.calls.push_back(p ? "prompt" : "no prompt"); }
  void SetConnectionString(const AnsiString& t) override { s_.calls.push_back("connect " + t); }
  void SetCommandTimeout(int) override {}
  void Open() override {
    if (!s_.refuseOpen.empty()) throw EAdoError(s_.refuseOpen);
    // A second Open on an open connection records nothing more.
    if (!open_) s_.calls.push_back("open");
    open_ = true;
  }
  bool Connected() const override { return open_; }
  void Close() override { open_ = false; }
  void Execute(const AnsiString& sql) override { s_.calls.push_back("execute " + sql); }
  std::unique_ptr<iADOQUERY> NewQuery() override { return std::make_unique<cFAKEQUERY>(s_); }
  void BeginTrans() override { s_.calls.push_back("begin"); }
  void CommitTrans() override { s_.calls.push_back("commit"); }
  void RollbackTrans() override { s_.calls.push_back("rollback"); }

 private:
  sADOSERVER& s_;
  bool open_ = false;
};

}  // namespace

cADODOUBLE::cADODOUBLE() {
  // Connections keep a reference to server, so the double must outlive each one it made.
  override.calls.adoConnection = [this] { return std::make_unique<cFAKECONNECTION>(server); };
}

cADODOUBLE::~cADODOUBLE() = default;
