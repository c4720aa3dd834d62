#pragma once
// Our stand-in for ADO: a connection and a query (command plus its rows) as
// the form library's ADO components offer them. Failures raise EAdoError
// with the provider's text. The real objects are ADODB's, over COM.
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "text/ansi_string.h"

class EAdoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parameter value: integer, floating point or text (code page 1253).
using AdoValue = std::variant<int, double, AnsiString>;

class iADOQUERY {
 public:
  virtual ~iADOQUERY() = default;
  virtual void SetCommandTimeout(int seconds) = 0;
  virtual void SetSql(const AnsiString& sql) = 0;
  // Appends parameters until position index (from 0) exists, then sets it.
  virtual void SetParamAt(int index, const AdoValue& value) = 0;
  virtual void ExecSQL() = 0;  // runs without a result set
  virtual void Open() = 0;     // runs and stands on the first row
  virtual bool Eof() = 0;
  virtual void Next() = 0;
  virtual AnsiString FieldText(const AnsiString& name) = 0;
  virtual AnsiString FieldText(int index) = 0;
  virtual void Close() = 0;
};

class iADOCONNECTION {
 public:
  virtual ~iADOCONNECTION() = default;
  virtual void SetLoginPrompt(bool prompt) = 0;
  virtual void SetConnectionString(const AnsiString& text) = 0;
  virtual void SetCommandTimeout(int seconds) = 0;
  virtual void Open() = 0;  // does nothing when already open
  virtual bool Connected() const = 0;
  virtual void Close() = 0;
  // Runs a whole SQL text as one command, no result set.
  virtual void Execute(const AnsiString& sql) = 0;
  virtual std::unique_ptr<iADOQUERY> NewQuery() = 0;
  virtual void BeginTrans() = 0;
  virtual void CommitTrans() = 0;
  virtual void RollbackTrans() = 0;
};

// A new connection, by the system-call table's maker (ADODB over COM unless a test installs another).
std::unique_ptr<iADOCONNECTION> NewAdoConnection();

// The ADODB objects over COM; raises EAdoError when COM cannot create them.
std::unique_ptr<iADOCONNECTION> NewComAdoConnection();
