#pragma once
// A database reached through ADO (the store's SQL Server).
#include <memory>
#include <vector>

#include "platform/ado/ado.h"
#include "storage/db_backend.h"

class cADOBACKEND : public iDBBACKEND {
 public:
  explicit cADOBACKEND(std::unique_ptr<iADOCONNECTION> connection) : ado(std::move(connection)) {}
  ~cADOBACKEND() override;
  cADOBACKEND(const cADOBACKEND&) = delete;
  cADOBACKEND& operator=(const cADOBACKEND&) = delete;

  bool closeStatement(sDBSTATUS& status) override;
  const char* prepare(const char* sql, int commandTimeout, sDBSTATUS& status) override;
  bool bind(const AnsiString* name, int number, const sDBVALUE& value, sDBSTATUS& status) override;
  bool stepDo(sDBSTATUS& status) override;
  int stepQuery(sDBSTATUS& status) override;
  bool columnText(const AnsiString* name, int index, AnsiString& text, sDBSTATUS& status) override;
  bool finalize(sDBSTATUS& status) override;
  bool reset(sDBSTATUS& status) override;
  bool exec(const char* sql, ExecCallback callback, void* argument, int commandTimeout, sDBSTATUS& status) override;
  bool begin(sDBSTATUS& status) override;
  bool commit(sDBSTATUS& status) override;
  bool rollback(sDBSTATUS& status) override;
  sNAMEQUERY tablesQuery() const override;
  sNAMEQUERY fieldsQuery(const AnsiString& table) const override;
  sNAMEQUERY indexesQuery(const AnsiString& table) const override;

 private:
  std::unique_ptr<iADOCONNECTION> ado;
  std::unique_ptr<iADOQUERY> query;
  bool rowsOpen = false;
  // The ":name" placeholders of the current statement in order ("" for "?");
  // ADODB itself knows positions only.
  std::vector<AnsiString> parameters;
};

// A connection made and given its string, with as many attempts as repeat
// allows (0: one), each failure in the SQL log under the object's name; null
// when none succeeded.
std::unique_ptr<cADOBACKEND> ConnectAdo(const AnsiString& objectName, const AnsiString& connectionString, int repeat);

// The SQL text as ADODB takes it: every ":name" outside quotes becomes "?",
// and names receives each placeholder's name in order ("" for a "?").
AnsiString PositionalSql(const AnsiString& sql, std::vector<AnsiString>& names);
