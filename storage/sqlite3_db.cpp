#include "storage/sqlite3_db.h"

#include <sqlite3.h>

#include <cstring>
#include <exception>

#include "platform/exception.h"
#include "platform/system_calls.h"
#include "storage/sql_log.h"
#include "support/text_convert.h"

int cSQLITE3::initRepeat = 0;
long cSQLITE3::connectionsOpened = 0;

namespace {

// "c:" of "c:\x\y", "\\server\share" of a UNC path, "" without a drive.
// Windows takes "/" for "\", so "//server/share/x" is a UNC path too.
AnsiString DrivePart(AnsiString file) {
  for (char& c : file)
    if (c == '/') c = '\\';
  if (file.size() >= 2 && file[1] == ':') return file.substr(0, 2);
  if (file.rfind("\\\\", 0) == 0) {
    size_t server = file.find('\\', 2);
    size_t share = server == AnsiString::npos ? AnsiString::npos : file.find('\\', server + 1);
    return file.substr(0, share);
  }
  return AnsiString();
}

// Retrying cannot turn a file that is no database into one.
bool WorthRetrying(int rc) { return rc != SQLITE_NOTADB && rc != SQLITE_CORRUPT; }

}  // namespace

sqlite3* openDatabase(const AnsiString& file, bool readOnly, AnsiString& error) {
  if (sqlite3_threadsafe() == 0) {
    error = "Internal database DLL not threadsafe!";
    return nullptr;
  }
  AnsiString drive = DrivePart(file);
  if (drive.rfind("\\\\", 0) == 0) {
    error = "Error: DB file is on network!";
    return nullptr;
  }
  UINT type = SysCalls().driveType(drive.empty() ? nullptr : (drive + "\\").c_str());
  if (type == DRIVE_UNKNOWN || type == DRIVE_REMOTE) {
    error = "Error: DB file on unknown media or on network!";
    return nullptr;
  }
  const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const std::string utf8 = AnsiToUtf8(file);

  sqlite3* db = nullptr;
  for (int attempt = 1;; ++attempt) {
    db = nullptr;
    int rc = sqlite3_open_v2(utf8.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) break;
    error = db ? AnsiString("Open: ") + sqlite3_errmsg(db) : StrFormat("Open: error %d", rc);
    sqlite3_close(db);
    if (attempt >= 10 || !WorthRetrying(rc)) return nullptr;
    SysCalls().sleep(1000);
  }
  ++cSQLITE3::connectionsOpened;
  sqlite3_stmt* wal = nullptr;
  for (int attempt = 1;; ++attempt) {
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &wal, nullptr);
    if (rc == SQLITE_OK) break;
    error = AnsiString("Set WAL: ") + sqlite3_errmsg(db);
    if (attempt >= 10 || !WorthRetrying(rc)) {
      sqlite3_close(db);
      return nullptr;
    }
    SysCalls().sleep(1000);
  }
  sqlite3_step(wal);
  sqlite3_finalize(wal);
  return db;
}

cSQLITE3::cSQLITE3(const char* objectName, cDBCONNECTION* descriptor, bool throws, bool readOnly)
    : name(objectName ? objectName : ""), throwOnError(throws) {
  if (!descriptor) return;
  if (descriptor->kind == cDBCONNECTION::kAdo) {
    autoConvert = false;
    for (int i = 0;; ++i) {
      ado.reset();
      const char* step = "TADOConnection";
      try {
        ado = NewAdoConnection();
        step = "LoginPrompt";
        ado->SetLoginPrompt(false);
        step = "set conn.string";
        ado->SetConnectionString(descriptor->name);
        return;
      } catch (const std::exception& e) {
        writeSqlLog(name, StrFormat("Tid=%lu Init (%s) DB3 error: %s Repeat %d", GetCurrentThreadId(), step,
                                    e.what(), i + 1));
        ado.reset();
      }
      if (initRepeat == 0 || i + 1 >= initRepeat) return;
      Sleep(100);  // the ADO attempts are 100 ms apart
    }
  }
  if (descriptor->handle) {
    db = descriptor->handle;
  } else {
    AnsiString error;
    db = openDatabase(descriptor->name, readOnly, error);
    if (!db) {
      writeSqlLog(name, "Open DB3 " + descriptor->name + " error: " + error);
      return;
    }
    AnsiString mode;
    try {
      mode = queryString("PRAGMA journal_mode=WAL");
    } catch (...) {
    }
    if (mode.empty()) writeSqlLog(name, "Could not set WAL Journal mode");
  }
  // Five minutes: the suite's programs share the file and wait for each other's writes.
  sqlite3_busy_timeout(db, 300000);
}

cSQLITE3::~cSQLITE3() {
  if (inTransaction) {
    try {
      abortTrans();
    } catch (...) {
    }
  }
  if (stmt) sqlite3_finalize(stmt);
  stmt = nullptr;
  adoQuery.reset();
  if (db) sqlite3_close(db);
  db = nullptr;
  if (ado) {
    try {
      ado->Close();
    } catch (...) {
    }
    ado.reset();
  }
  if (startTick) reportElapsed();
}

void cSQLITE3::setLogFolder(const AnsiString& folder) { SetSqlLogFolder(folder); }

void cSQLITE3::reportElapsed() {
  DWORD elapsed = SysCalls().tickCount() - startTick;
  if (elapsed > 200) writeSqlLog(name, StrFormat("elapsed %d ms", static_cast<int>(elapsed)));
}

bool cSQLITE3::failWith(const char* operation, const char* joint, bool flag) {
  if (flag) errorFlag = true;
  if (throwOnError) throw Exception(AnsiString("cSQLITE3::") + operation + joint + errorText);
  return false;
}

bool cSQLITE3::failSqlite(const char* operation, const char* joint, bool flag) {
  errorText = sqlite3_errmsg(db);
  lastResult = sqlite3_errcode(db);
  return failWith(operation, joint, flag);
}

bool cSQLITE3::notInitialized(const char* operation) {
  errorText = "Database not initialized";
  errorFlag = true;
  if (throwOnError) throw Exception(AnsiString("cSQLITE3::") + operation + " Database not initialized");
  return false;
}

bool cSQLITE3::adoOperation(const char* operation, const char* joint, bool flag, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    errorText = e.what();
    return failWith(operation, joint, flag);
  }
}

namespace {
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

AnsiString PositionalSql(const AnsiString& sql, std::vector<AnsiString>& names) {
  AnsiString out;
  out.reserve(sql.size());
  char quote = 0;  // inside '...', "..." or [...]
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '[') {
      quote = ']';
      out += c;
    } else if (c == '?') {
      names.push_back("");
      out += c;
    } else if (c == ':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
      size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      names.push_back(sql.substr(i + 1, end - i - 1));
      out += '?';
      i = end - 1;
    } else {
      out += c;
    }
  }
  return out;
}

bool cSQLITE3::prepare(const char* sql) {
  if (!connected()) return notInitialized("prepare");
  if (ado) {
    adoQuery.reset();
    adoRowsOpen = false;
    adoParameters.clear();
    if (!startTick) startTick = SysCalls().tickCount();
    if (!adoOperation("prepare", "(connect): ", true, [&] { ado->Open(); })) return false;
    return adoOperation("prepare", "(query): ", true, [&] {
      auto query = ado->NewQuery();
      if (commandTimeout >= 1) query->SetCommandTimeout(commandTimeout);
      query->SetSql(PositionalSql(sql ? sql : "", adoParameters));
      adoQuery = std::move(query);
    });
  }
  if (stmt) {
    int rc = sqlite3_finalize(stmt);
    stmt = nullptr;
    columnCount = 0;
    if (rc != SQLITE_OK) {
      errorText = sqlite3_errmsg(db);
      lastResult = rc;
      return failWith("prepare", " (finalize): ", true);
    }
  }
  if (!startTick) startTick = SysCalls().tickCount();
  int rc = sqlite3_prepare_v2(db, sql ? sql : "", -1, &stmt, nullptr);
  lastResult = rc;
  if (rc != SQLITE_OK) {
    stmt = nullptr;
    return failSqlite("prepare");
  }
  columnCount = stmt ? sqlite3_column_count(stmt) : 0;
  return true;
}

bool cSQLITE3::bindAdo(const AnsiString* parameter, int number, const AdoValue& value) {
  return adoOperation("bind", ": ", true, [&] {
    if (!adoQuery) throw EAdoError("no statement");
    if (!parameter) {
      adoQuery->SetParamAt(number - 1, value);
      return;
    }
    const AnsiString bare = !parameter->empty() && (*parameter)[0] == ':' ? parameter->substr(1) : *parameter;
    bool found = false;
    for (size_t i = 0; i < adoParameters.size(); ++i) {
      if (bare.empty() || !SameTextAscii(adoParameters[i], bare)) continue;
      adoQuery->SetParamAt(static_cast<int>(i), value);
      found = true;
    }
    if (!found) throw EAdoError("Parameter '" + bare + "' not found");
  });
}

namespace {
int Position(sqlite3_stmt* stmt, const AnsiString& parameter) {
  return stmt ? sqlite3_bind_parameter_index(stmt, parameter.c_str()) : 0;
}
}  // namespace

template <typename T>
bool cSQLITE3::bindByName(const AnsiString& parameter, const T& value) {
  if (!connected()) return notInitialized("bind");
  if (ado) return bindAdo(&parameter, 0, value);
  int position = Position(stmt, parameter);
  if (position < 1) {
    errorText = StrFormat("SQL bind error %s", sqlite3_errmsg(db));
    lastResult = sqlite3_errcode(db);
    return failWith("bind", ": ", true);
  }
  return bind(position, value);
}

bool cSQLITE3::bind(const AnsiString& parameter, int value) { return bindByName(parameter, value); }
bool cSQLITE3::bind(const AnsiString& parameter, double value) { return bindByName(parameter, value); }
bool cSQLITE3::bind(const AnsiString& parameter, const AnsiString& value) { return bindByName(parameter, value); }

namespace {
bool BelowOne(cSQLITE3& self, int number) { return number < 1 && (self.errorText = " binf numbering below 1", true); }
}  // namespace

bool cSQLITE3::bind(int number, int value) {
  if (!connected()) return notInitialized("bind");
  if (BelowOne(*this, number)) return failWith("bind", "", true);
  if (ado) return bindAdo(nullptr, number, value);
  if (sqlite3_bind_int(stmt, number, value) != SQLITE_OK) return failSqlite("bind");
  return true;
}

bool cSQLITE3::bind(int number, double value) {
  if (!connected()) return notInitialized("bind");
  if (BelowOne(*this, number)) return failWith("bind", "", true);
  if (ado) return bindAdo(nullptr, number, value);
  if (sqlite3_bind_double(stmt, number, value) != SQLITE_OK) return failSqlite("bind");
  return true;
}

bool cSQLITE3::bind(int number, const AnsiString& value) {
  if (!connected()) return notInitialized("bind");
  if (BelowOne(*this, number)) return failWith("bind", "", true);
  if (ado) return bindAdo(nullptr, number, value);
  const std::string text = autoConvert ? AnsiToUtf8(value) : value;
  return bindText(number, text.data(), static_cast<int>(text.size()));
}

bool cSQLITE3::bind(int number, const char* text, int length) {
  if (!connected()) return notInitialized("bind");
  if (BelowOne(*this, number)) return failWith("bind", "", true);
  if (ado) {
    // A negative length means the text runs to its NUL, as for SQLite.
    const size_t size = !text ? 0 : length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    return bindAdo(nullptr, number, AnsiString(text ? text : "", size));
  }
  return bindText(number, text, length);
}

bool cSQLITE3::bindText(int number, const char* text, int length) {
  if (sqlite3_bind_text(stmt, number, text ? text : "", length, SQLITE_TRANSIENT) != SQLITE_OK)
    return failSqlite("bind");
  return true;
}

bool cSQLITE3::stepDo() {
  if (!connected()) return notInitialized("stepDo");
  if (ado)
    return adoOperation("stepDo", ": ", true, [&] {
      if (!adoQuery) throw EAdoError("no statement");
      adoQuery->ExecSQL();
    });
  int rc = sqlite3_step(stmt);
  lastResult = rc;
  if (rc == SQLITE_DONE) return true;
  return failSqlite("stepDo");
}

bool cSQLITE3::stepQuery() {
  if (!connected()) return notInitialized("stepQuery");
  if (ado) {
    bool row = false;
    bool ok = adoOperation("stepQuery", ": ", true, [&] {
      if (!adoQuery) throw EAdoError("no statement");
      if (!adoRowsOpen) {
        adoQuery->Open();
        adoRowsOpen = true;
      } else if (!adoQuery->Eof()) {
        adoQuery->Next();
      }
      row = !adoQuery->Eof();
    });
    return ok && row;
  }
  int rc = sqlite3_step(stmt);
  lastResult = rc;
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return failSqlite("stepQuery");
}

AnsiString cSQLITE3::getString(const AnsiString& column) {
  if (ado) {
    AnsiString text;
    if (adoQuery && adoOperation("getString", ": ", false, [&] { text = adoQuery->FieldText(column); }))
      return text.erase(text.find_last_not_of(' ') + 1);
    return AnsiString();
  }
  if (!stmt) return AnsiString();
  for (int i = 0; i < columnCount; ++i) {
    const char* n = sqlite3_column_name(stmt, i);
    if (n && lstrcmpiA(n, column.c_str()) == 0) return getString(i);
  }
  return AnsiString();
}

AnsiString cSQLITE3::getString(int column) {
  if (ado) {
    AnsiString text;
    if (adoQuery && adoOperation("getString", ": ", false, [&] { text = adoQuery->FieldText(column); }))
      return text.erase(text.find_last_not_of(' ') + 1);
    return AnsiString();
  }
  if (!stmt || column < 0 || column >= columnCount) return AnsiString();
  const unsigned char* text = sqlite3_column_text(stmt, column);
  if (!text) return AnsiString();
  std::string value(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
  return autoConvert ? Utf8ToAnsi(value) : value;
}

AnsiString cSQLITE3::queryString(const AnsiString& sql) {
  AnsiString value;
  try {
    if (prepare(sql) && stepQuery()) value = getString(0);
  } catch (...) {
    // A statement left open would make the next prepare of this object fail.
    try {
      finalize();
    } catch (...) {
    }
    throw;
  }
  finalize();
  return value;
}

bool cSQLITE3::finalize() {
  if (startTick) {
    reportElapsed();
    startTick = 0;
  }
  if (ado) {
    adoQuery.reset();
    adoRowsOpen = false;
    return true;
  }
  if (!db) return notInitialized("finalize");
  int rc = sqlite3_finalize(stmt);
  stmt = nullptr;
  columnCount = 0;
  lastResult = rc;
  if (rc != SQLITE_OK) return failSqlite("finalize");
  return true;
}

bool cSQLITE3::reset() {
  if (ado) {
    if (adoQuery) {
      try {
        adoQuery->Close();
      } catch (...) {
      }
    }
    adoRowsOpen = false;
    return true;
  }
  if (!db) return notInitialized("reset");
  if (!stmt) return true;
  int rc = sqlite3_reset(stmt);
  lastResult = rc;
  if (rc != SQLITE_OK) return failSqlite("reset");
  return true;
}

bool cSQLITE3::exec(const char* sql, ExecCallback callback, void* argument) {
  if (!connected()) return notInitialized("exec");
  if (!startTick) startTick = SysCalls().tickCount();
  if (ado)
    return adoOperation("exec", ": ", true, [&] {
      ado->Open();
      auto query = ado->NewQuery();
      if (commandTimeout >= 1) query->SetCommandTimeout(commandTimeout);
      query->SetSql(sql ? sql : "");
      query->ExecSQL();
    });
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql ? sql : "", callback, argument, &message);
  lastResult = rc;
  if (rc != SQLITE_OK) {
    errorText = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return failWith("exec", ": ", true);
  }
  return true;
}

bool cSQLITE3::runSql(const char* operation, const char* sql, bool flag) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  lastResult = rc;
  if (rc == SQLITE_OK) return true;
  errorText = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return failWith(operation, ": ", flag);
}

bool cSQLITE3::startTrans() {
  if (!connected()) return notInitialized("startTrans");
  bool ok = ado ? adoOperation("startTrans", ": ", false, [&] {
    ado->Open();
    ado->BeginTrans();
  })
                : runSql("startTrans", "BEGIN TRANSACTION", false);
  if (!ok) return false;
  if (!startTick) startTick = SysCalls().tickCount();
  inTransaction = true;
  errorFlag = false;
  return true;
}

bool cSQLITE3::completeTrans() {
  if (!connected()) return notInitialized("completeTrans");
  bool ok = ado ? adoOperation("completeTrans", ": ", false,
                               [&] { errorFlag ? ado->RollbackTrans() : ado->CommitTrans(); })
                : runSql("completeTrans", errorFlag ? "ROLLBACK TRANSACTION" : "COMMIT TRANSACTION", false);
  if (ok) inTransaction = false;
  return ok;
}

bool cSQLITE3::abortTrans() {
  if (!connected()) return notInitialized("abortTrans");
  bool ok = ado ? adoOperation("abortTrans", ": ", false, [&] { ado->RollbackTrans(); })
                : runSql("abortTrans", "ROLLBACK TRANSACTION", false);
  if (ok) inTransaction = false;
  return ok;
}

bool cSQLITE3::collectNames(const AnsiString& sql, const char* column, NoCaseNameSet& names) {
  if (!prepare(sql)) return false;
  while (stepQuery()) names.insert(column ? getString(AnsiString(column)) : getString(0));
  finalize();
  return true;
}

bool cSQLITE3::getDatabaseTables(NoCaseNameSet& names) {
  if (ado)
    return collectNames("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' ",
                        nullptr, names);
  return collectNames("SELECT name FROM sqlite_master WHERE type='table' ", nullptr, names);
}

bool cSQLITE3::getTableFields(const AnsiString& table, NoCaseNameSet& names) {
  if (ado)
    return collectNames(
        StrFormat("select COLUMN_NAME from information_schema.columns WHERE TABLE_NAME='%s' ", table.c_str()),
        nullptr, names);
  return collectNames(StrFormat("PRAGMA TABLE_INFO(%s)", table.c_str()), "NAME", names);
}

bool cSQLITE3::getTableIndexes(const AnsiString& table, NoCaseNameSet& names) {
  if (ado) return collectNames(StrFormat("sp_helpindex %s ", table.c_str()), "INDEX_NAME", names);
  return collectNames(StrFormat("PRAGMA INDEX_LIST(%s)", table.c_str()), "NAME", names);
}
