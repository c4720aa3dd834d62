/*
 * cSQLITE3 fronts one backend chosen at construction, either an ADO connection or a SQLite file or
 * handle, and turns the backend's false returns into errorFlag and exceptions through failWith.
 * The object itself is passed as the sDBSTATUS, so backends write lastResult and errorText
 * straight into it. Calls run prepare, bind, stepDo or stepQuery, getString, then finalize;
 * prepare closes the previous statement first, and startTimer and finalize bracket each statement
 * so that ones slower than 200 ms are logged. Text is converted between ANSI and UTF-8 only while
 * autoConvert is set, which the ADO path clears.
 */
#include "storage/sqlite3_db.h"

#include "platform/exception.h"
#include "platform/system_calls.h"
#include "storage/ado_backend.h"
#include "storage/sql_log.h"
#include "storage/sqlite_backend.h"
#include "text/text_convert.h"

// Shared by every object: the retry count passed to ConnectAdo, where 0 means one attempt.
int cSQLITE3::initRepeat = 0;

namespace {
// Five minutes: the suite's programs share the file and wait for each other's writes.
constexpr int kSharedWriteWaitMs = 300000;

sDBVALUE Integer(int v) { return {sDBVALUE::kInt, v, 0, nullptr, -1}; }
sDBVALUE Real(double v) { return {sDBVALUE::kDouble, 0, v, nullptr, -1}; }
sDBVALUE Text(const char* text, int length) { return {sDBVALUE::kText, 0, 0, text, length}; }
}  // namespace

cSQLITE3::cSQLITE3(const char* objectName, cDBCONNECTION* descriptor, bool throws, bool readOnly)
    : name(objectName ? objectName : ""), throwOnError(throws) {
  // With no descriptor the backend stays empty, and every later call fails through notInitialized.
  if (!descriptor) return;
  if (descriptor->kind == cDBCONNECTION::kAdo) {
    autoConvert = false;
    // ConnectAdo returns null when no attempt succeeded, which leaves the same uninitialized
    // state.
    backend = ConnectAdo(name, descriptor->name, initRepeat);
    return;
  }
  sqlite3* db = descriptor->handle;
  if (!db) {
    AnsiString error;
    db = openDatabase(descriptor->name, readOnly, error);
    if (!db) {
      writeSqlLog(name, "Open DB3 " + descriptor->name + " error: " + error);
      return;
    }
  }
  auto sqlite = std::make_unique<cSQLITEBACKEND>(db);
  cSQLITEBACKEND& file = *sqlite;
  backend = std::move(sqlite);
  // WAL is requested only for files this object opened itself, not for a handle supplied by the
  // caller.
  if (!descriptor->handle) {
    AnsiString mode;
    try {
      // queryString throws when throwOnError is set; the exception is swallowed so construction
      // completes, and the empty result is logged instead.
      mode = queryString("PRAGMA journal_mode=WAL");
    } catch (...) {
    }
    if (mode.empty()) writeSqlLog(name, "Could not set WAL Journal mode");
  }
  file.setBusyTimeout(kSharedWriteWaitMs);
}

cSQLITE3::~cSQLITE3() {
  if (inTransaction) {
    try {
      abortTrans();
    } catch (...) {
    }
  }
  // The backend is released before the final report, so the elapsed time includes closing it.
  backend.reset();
  if (startTick) reportElapsed();
}

void cSQLITE3::setLogFolder(const AnsiString& folder) { SetSqlLogFolder(folder); }

void cSQLITE3::startTimer() {
  if (!startTick) startTick = SysCalls().tickCount();
}

void cSQLITE3::reportElapsed() {
  // Unsigned DWORD subtraction still gives the right difference when the tick count wraps past
  // zero.
  DWORD elapsed = SysCalls().tickCount() - startTick;
  if (elapsed > 200) writeSqlLog(name, StrFormat("elapsed %d ms", static_cast<int>(elapsed)));
}

bool cSQLITE3::failWith(const char* operation, const char* joint, bool flag) {
  if (flag) errorFlag = true;
  // Passing flag false, as reads and transaction calls do, leaves errorFlag alone, so such
  // failures do not turn a later completeTrans into a rollback.
  if (throwOnError) throw Exception(AnsiString("cSQLITE3::") + operation + joint + errorText);
  return false;
}

bool cSQLITE3::notInitialized(const char* operation) {
  errorText = "Database not initialized";
  errorFlag = true;
  if (throwOnError) throw Exception(AnsiString("cSQLITE3::") + operation + " Database not initialized");
  return false;
}

bool cSQLITE3::prepare(const char* sql) {
  if (!backend) return notInitialized("prepare");
  if (!backend->closeStatement(*this)) return failWith("prepare", " (finalize): ", true);
  startTimer();
  const char* joint = backend->prepare(sql, commandTimeout, *this);
  // A null joint means success; otherwise the backend's joint text is placed between the operation
  // name and errorText.
  return !joint || failWith("prepare", joint, true);
}

bool cSQLITE3::bindValue(const AnsiString* parameter, int number, const sDBVALUE& value) {
  // Does not check backend; every caller checks it first.
  return backend->bind(parameter, number, value, *this) || failWith("bind", ": ", true);
}

bool cSQLITE3::bindNumbered(int number, const sDBVALUE& value) {
  if (!backend) return notInitialized("bind");
  // Positions count from 1, so 0 or a negative number is rejected before reaching the backend.
  if (number < 1) {
    errorText = " binf numbering below 1";
    return failWith("bind", "", true);
  }
  return bindValue(nullptr, number, value);
}

bool cSQLITE3::bind(const AnsiString& parameter, int value) {
  if (!backend) return notInitialized("bind");
  return bindValue(&parameter, 0, Integer(value));
}

bool cSQLITE3::bind(const AnsiString& parameter, double value) {
  if (!backend) return notInitialized("bind");
  return bindValue(&parameter, 0, Real(value));
}

bool cSQLITE3::bind(const AnsiString& parameter, const AnsiString& value) {
  if (!backend) return notInitialized("bind");
  // The converted text lives in a local string, so the pointer held by Text stays valid until
  // bindValue returns.
  const std::string text = autoConvert ? AnsiToUtf8(value) : value;
  return bindValue(&parameter, 0, Text(text.data(), static_cast<int>(text.size())));
}

bool cSQLITE3::bind(int number, int value) { return bindNumbered(number, Integer(value)); }
bool cSQLITE3::bind(int number, double value) { return bindNumbered(number, Real(value)); }

bool cSQLITE3::bind(int number, const AnsiString& value) {
  const std::string text = autoConvert ? AnsiToUtf8(value) : value;
  return bindNumbered(number, Text(text.data(), static_cast<int>(text.size())));
}

// The raw bytes are bound without ANSI conversion; a negative length runs to the text's NUL.
bool cSQLITE3::bind(int number, const char* text, int length) { return bindNumbered(number, Text(text, length)); }

bool cSQLITE3::stepDo() {
  if (!backend) return notInitialized("stepDo");
  return backend->stepDo(*this) || failWith("stepDo", ": ", true);
}

bool cSQLITE3::stepQuery() {
  if (!backend) return notInitialized("stepQuery");
  const int row = backend->stepQuery(*this);
  // False is returned both at the end of rows and on a failure; only a failure raises errorFlag or
  // throws.
  if (row < 0) return failWith("stepQuery", ": ", true);
  return row > 0;
}

AnsiString cSQLITE3::textOf(const AnsiString* column, int index) {
  if (!backend) return AnsiString();
  AnsiString text;
  if (!backend->columnText(column, index, text, *this)) {
    // Flag false: a failed read does not mark the open transaction for rollback.
    failWith("getString", ": ", false);
    return AnsiString();
  }
  return autoConvert ? Utf8ToAnsi(text) : text;
}

AnsiString cSQLITE3::getString(const AnsiString& column) { return textOf(&column, 0); }
AnsiString cSQLITE3::getString(int column) { return textOf(nullptr, column); }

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
  // The timer is reported and cleared even when there is no backend, so the next statement starts
  // a fresh measurement.
  if (startTick) {
    reportElapsed();
    startTick = 0;
  }
  if (!backend) return notInitialized("finalize");
  return backend->finalize(*this) || failWith("finalize", ": ", true);
}

bool cSQLITE3::reset() {
  if (!backend) return notInitialized("reset");
  return backend->reset(*this) || failWith("reset", ": ", true);
}

bool cSQLITE3::exec(const char* sql, ExecCallback callback, void* argument) {
  if (!backend) return notInitialized("exec");
  startTimer();
  return backend->exec(sql, callback, argument, commandTimeout, *this) || failWith("exec", ": ", true);
}

bool cSQLITE3::startTrans() {
  if (!backend) return notInitialized("startTrans");
  if (!backend->begin(*this)) return failWith("startTrans", ": ", false);
  startTimer();
  inTransaction = true;
  // Clearing the flag means only failures inside this transaction decide between commit and
  // rollback.
  errorFlag = false;
  return true;
}

bool cSQLITE3::completeTrans() {
  if (!backend) return notInitialized("completeTrans");
  // Any statement failure since startTrans set errorFlag, which makes this a rollback instead of a
  // commit.
  const bool ok = errorFlag ? backend->rollback(*this) : backend->commit(*this);
  if (!ok) return failWith("completeTrans", ": ", false);
  inTransaction = false;
  return true;
}

bool cSQLITE3::abortTrans() {
  if (!backend) return notInitialized("abortTrans");
  if (!backend->rollback(*this)) return failWith("abortTrans", ": ", false);
  inTransaction = false;
  return true;
}

bool cSQLITE3::collectNames(const sNAMEQUERY& query, NoCaseNameSet& names) {
  if (!prepare(query.sql)) return false;
  while (stepQuery()) names.insert(query.column ? getString(AnsiString(query.column)) : getString(0));
  finalize();
  return true;
}

bool cSQLITE3::getDatabaseTables(NoCaseNameSet& names) {
  if (!backend) return notInitialized("prepare");
  return collectNames(backend->tablesQuery(), names);
}

bool cSQLITE3::getTableFields(const AnsiString& table, NoCaseNameSet& names) {
  if (!backend) return notInitialized("prepare");
  return collectNames(backend->fieldsQuery(table), names);
}

bool cSQLITE3::getTableIndexes(const AnsiString& table, NoCaseNameSet& names) {
  if (!backend) return notInitialized("prepare");
  return collectNames(backend->indexesQuery(table), names);
}
