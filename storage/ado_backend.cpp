/*
 * Serves the database layer over an ADO connection. ConnectAdo makes and sets up the connection,
 * with retries. cADOBACKEND maps prepare, bind, step, column, finalize and transaction calls onto
 * one held query. prepare turns ":name" parameters into "?" through PositionalSql and records each
 * placeholder's name, so bind can find positions by name. Each ADO call runs in Guarded, so a
 * std::exception becomes a false return with its text in status. The connection is opened before
 * each prepare, exec and begin.
 */
#include "storage/ado_backend.h"

#include <cstring>
#include <exception>

#include "platform/system_calls.h"
#include "storage/sql_log.h"

namespace {
// Runs one ADO call; what it raises becomes the failure's text.
bool Guarded(sDBSTATUS& status, const std::function<void()>& body) {
  // Only exceptions derived from std::exception are caught; any other kind goes on to the caller.
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    status.errorText = e.what();
    return false;
  }
}

// Integers and reals go over as numbers; text is copied at its exact length, and null text becomes
// an empty string.
AdoValue ToAdo(const sDBVALUE& value) {
  switch (value.kind) {
    case sDBVALUE::kInt:
      return value.integer;
    case sDBVALUE::kDouble:
      return value.real;
    case sDBVALUE::kText:
      break;
  }
  // A negative length means the text runs to its NUL, as for SQLite.
  const size_t size = !value.text ? 0 : value.length < 0 ? std::strlen(value.text) : static_cast<size_t>(value.length);
  // With text "abc", length -1 gives "abc" and length 2 gives "ab".
  return AnsiString(value.text ? value.text : "", size);
}
}  // namespace

// repeat is the number of attempts: with 3, a failure at i = 0 or 1 sleeps and retries, and one at
// i = 2 returns null. A repeat of 0 or less gives one attempt.
std::unique_ptr<cADOBACKEND> ConnectAdo(const AnsiString& objectName, const AnsiString& connectionString, int repeat) {
  for (int i = 0;; ++i) {
    // step names the stage that failed in the log line.
    const char* step = "TADOConnection";
    try {
      std::unique_ptr<iADOCONNECTION> ado = NewAdoConnection();
      step = "LoginPrompt";
      ado->SetLoginPrompt(false);
      step = "set conn.string";
      ado->SetConnectionString(connectionString);
      return std::make_unique<cADOBACKEND>(std::move(ado));
    } catch (const std::exception& e) {
      writeSqlLog(objectName,
                  StrFormat("Tid=%lu Init (%s) DB3 error: %s Repeat %d", GetCurrentThreadId(), step, e.what(), i + 1));
    }
    if (repeat == 0 || i + 1 >= repeat) return nullptr;
    // Through the table, so a test can skip the wait.
    SysCalls().sleep(100);  // the ADO attempts are 100 ms apart
  }
}

cADOBACKEND::~cADOBACKEND() {
  // The query is given up before the connection it came from is closed. Errors from Close are
  // swallowed, since a destructor must not throw.
  query.reset();
  try {
    ado->Close();
  } catch (...) {
  }
}

bool cADOBACKEND::closeStatement(sDBSTATUS&) {
  query.reset();
  rowsOpen = false;
  parameters.clear();
  return true;
}

// Returns null on success, else a prefix for the error text that says whether connecting or
// building the query failed.
const char* cADOBACKEND::prepare(const char* sql, int commandTimeout, sDBSTATUS& status) {
  if (!Guarded(status, [&] { ado->Open(); })) return "(connect): ";
  const bool made = Guarded(status, [&] {
    auto next = ado->NewQuery();
    // A timeout below 1 leaves ADO's own default.
    if (commandTimeout >= 1) next->SetCommandTimeout(commandTimeout);
    next->SetSql(PositionalSql(sql ? sql : "", parameters));
    // The held query is replaced only once the new one is fully built.
    query = std::move(next);
  });
  return made ? nullptr : "(query): ";
}

// Without a name, number is a 1-based position. With one, a leading colon is dropped and each
// placeholder of that name gets the value: "a=:id OR b=:id" records {"id","id"}, so binding ":id"
// sets positions 0 and 1. "?" placeholders have empty names, which never match.
bool cADOBACKEND::bind(const AnsiString* name, int number, const sDBVALUE& value, sDBSTATUS& status) {
  return Guarded(status, [&] {
    if (!query) throw EAdoError("no statement");
    if (!name) {
      query->SetParamAt(number - 1, ToAdo(value));
      return;
    }
    const AnsiString bare = !name->empty() && (*name)[0] == ':' ? name->substr(1) : *name;
    bool found = false;
    for (size_t i = 0; i < parameters.size(); ++i) {
      if (bare.empty() || !SameTextAscii(parameters[i], bare)) continue;
      query->SetParamAt(static_cast<int>(i), ToAdo(value));
      found = true;
    }
    if (!found) throw EAdoError("Parameter '" + bare + "' not found");
  });
}

bool cADOBACKEND::stepDo(sDBSTATUS& status) {
  return Guarded(status, [&] {
    if (!query) throw EAdoError("no statement");
    query->ExecSQL();
  });
}

// The first call opens the result set and later ones advance it. Returns 1 for a row, 0 at the end
// (and on every call after), -1 on failure.
int cADOBACKEND::stepQuery(sDBSTATUS& status) {
  bool row = false;
  const bool ok = Guarded(status, [&] {
    if (!query) throw EAdoError("no statement");
    if (!rowsOpen) {
      query->Open();
      rowsOpen = true;
    } else if (!query->Eof()) {
      query->Next();
    }
    row = !query->Eof();
  });
  return !ok ? -1 : row ? 1 : 0;
}

bool cADOBACKEND::columnText(const AnsiString* name, int index, AnsiString& text, sDBSTATUS& status) {
  text.clear();
  // Without a statement there is nothing to read: empty text and success.
  if (!query) return true;
  // A name picks the column by name, else index does.
  if (!Guarded(status, [&] { text = name ? query->FieldText(*name) : query->FieldText(index); })) {
    text.clear();
    return false;
  }
  // The server pads fixed-width columns with blanks.
  text.erase(text.find_last_not_of(' ') + 1);
  // An all-blank value is now empty: find_last_not_of gives npos, and npos + 1 wraps to 0.
  return true;
}

// Unlike closeStatement, this keeps the recorded parameter names.
bool cADOBACKEND::finalize(sDBSTATUS&) {
  query.reset();
  rowsOpen = false;
  return true;
}

// Closes only the result set: the query and its SQL stay, so the next stepQuery opens it again.
bool cADOBACKEND::reset(sDBSTATUS&) {
  if (query) {
    try {
      query->Close();
    } catch (...) {
    }
  }
  rowsOpen = false;
  return true;
}

// The callback and its argument are not used: the statement runs once, for its effect, on a fresh
// query without parameters.
bool cADOBACKEND::exec(const char* sql, ExecCallback, void*, int commandTimeout, sDBSTATUS& status) {
  return Guarded(status, [&] {
    ado->Open();
    auto once = ado->NewQuery();
    if (commandTimeout >= 1) once->SetCommandTimeout(commandTimeout);
    once->SetSql(sql ? sql : "");
    once->ExecSQL();
  });
}

bool cADOBACKEND::begin(sDBSTATUS& status) {
  return Guarded(status, [&] {
    ado->Open();
    ado->BeginTrans();
  });
}

bool cADOBACKEND::commit(sDBSTATUS& status) {
  return Guarded(status, [&] { ado->CommitTrans(); });
}

bool cADOBACKEND::rollback(sDBSTATUS& status) {
  return Guarded(status, [&] { ado->RollbackTrans(); });
}

sNAMEQUERY cADOBACKEND::tablesQuery() const {
  // Base tables only, so views are not listed.
  return {"SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' ", nullptr};
}

sNAMEQUERY cADOBACKEND::fieldsQuery(const AnsiString& table) const {
  return {StrFormat("select COLUMN_NAME from information_schema.columns WHERE TABLE_NAME='%s' ", table.c_str()),
          nullptr};
}

sNAMEQUERY cADOBACKEND::indexesQuery(const AnsiString& table) const {
  return {StrFormat("sp_helpindex %s ", table.c_str()), "INDEX_NAME"};
}

namespace {
// ASCII letters, digits and the underscore make up a parameter's name.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

// "a=:id AND b=? AND c=':x'" becomes "a=? AND b=? AND c=':x'" and appends {"id", ""} to names:
// quoted text is copied unchanged.
AnsiString PositionalSql(const AnsiString& sql, std::vector<AnsiString>& names) {
  AnsiString out;
  out.reserve(sql.size());
  // Holds the character that ends the quoted part: a quote mark, or ']' for a bracket.
  char quote = 0;  // inside '...', "..." or [...]
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      // In 'it''s' the doubled mark closes and reopens the quote, so the text still ends up
      // quoted.
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '[') {
      quote = ']';
      out += c;
    } else if (c == '?') {
      // A plain "?" is recorded with an empty name, so names stays in step with the placeholders'
      // positions.
      names.push_back("");
      out += c;
    } else if (c == ':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
      size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      names.push_back(sql.substr(i + 1, end - i - 1));
      out += '?';
      // Leaves i on the name's last character; the loop's ++i moves past it.
      i = end - 1;
    } else {
      out += c;
    }
  }
  return out;
}
