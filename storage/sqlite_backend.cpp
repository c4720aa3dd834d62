/*
 * Opens the suite's SQLite files and runs statements on them, one at a time, over a connection
 * that each cSQLITEBACKEND owns and closes. openDatabase refuses network and unknown drives,
 * retries both the open and the switch to WAL mode, and only then hands the connection over.
 * Statements go through prepare, then bind, then stepDo or stepQuery with columnText, and end with
 * finalize or reset. On failure, SQLite's message and code go into the caller's sDBSTATUS.
 */
#include "storage/sqlite_backend.h"

#include <sqlite3.h>

#include "platform/system_calls.h"
#include "text/text_convert.h"

long cSQLITEBACKEND::filesOpened = 0;

namespace {

// "c:" of "c:\x\y", "\\server\share" of a UNC path, "" without a drive.
// Windows takes "/" for "\", so "//server/share/x" is a UNC path too.
AnsiString DrivePart(AnsiString file) {
  // Slashes become backslashes first, so "//srv/share/x" yields "\\srv\share" and "c:/x" yields
  // "c:". A "\\srv" with no share gives the whole string.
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
  // Only a UNC prefix starts with two backslashes, so every UNC path stops here before the drive
  // type is asked.
  if (drive.rfind("\\\\", 0) == 0) {
    error = "Error: DB file is on network!";
    return nullptr;
  }
  // A drive is asked as its root, so "c:" is asked as "c:\". A path without a drive passes null.
  UINT type = SysCalls().driveType(drive.empty() ? nullptr : (drive + "\\").c_str());
  if (type == DRIVE_UNKNOWN || type == DRIVE_REMOTE) {
    error = "Error: DB file on unknown media or on network!";
    return nullptr;
  }
  const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const std::string utf8 = AnsiToUtf8(file);

  sqlite3* db = nullptr;
  // There are up to ten attempts one second apart, so nine seconds of waiting at most. A file that
  // SQLite reports as no database or as corrupt stops at once.
  for (int attempt = 1;; ++attempt) {
    db = nullptr;
    int rc = sqlite3_open_v2(utf8.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) break;
    // SQLite usually hands back a handle even when the open fails. That handle carries the message
    // and must be closed, and sqlite3_close does nothing on null.
    error = db ? AnsiString("Open: ") + sqlite3_errmsg(db) : StrFormat("Open: error %d", rc);
    sqlite3_close(db);
    if (attempt >= 10 || !WorthRetrying(rc)) return nullptr;
    SysCalls().sleep(1000);
  }
  // The file is counted once the open succeeds, even when the WAL step below then closes it again.
  ++cSQLITEBACKEND::filesOpened;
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

cSQLITEBACKEND::~cSQLITEBACKEND() {
  if (stmt) sqlite3_finalize(stmt);
  if (db) sqlite3_close(db);
}

void cSQLITEBACKEND::setBusyTimeout(int ms) { sqlite3_busy_timeout(db, ms); }

bool cSQLITEBACKEND::fail(sDBSTATUS& status) {
  status.errorText = sqlite3_errmsg(db);
  status.lastResult = sqlite3_errcode(db);
  return false;
}

bool cSQLITEBACKEND::closeStatement(sDBSTATUS& status) {
  if (!stmt) return true;
  int rc = sqlite3_finalize(stmt);
  stmt = nullptr;
  columnCount = 0;
  if (rc == SQLITE_OK) return true;
  status.errorText = sqlite3_errmsg(db);
  status.lastResult = rc;
  return false;
}

// The timeout argument is not used here. An empty or comment-only text succeeds with a null stmt
// and a columnCount of 0. A non-null return signals failure.
const char* cSQLITEBACKEND::prepare(const char* sql, int, sDBSTATUS& status) {
  int rc = sqlite3_prepare_v2(db, sql ? sql : "", -1, &stmt, nullptr);
  status.lastResult = rc;
  if (rc != SQLITE_OK) {
    stmt = nullptr;
    fail(status);
    return ": ";
  }
  columnCount = stmt ? sqlite3_column_count(stmt) : 0;
  return nullptr;
}

bool cSQLITEBACKEND::bind(const AnsiString* name, int number, const sDBVALUE& value, sDBSTATUS& status) {
  if (name) {
    // A name must carry its prefix as written in the SQL, ":id" rather than "id". An unknown name,
    // or no statement, gives index 0 and fails with the connection's last message.
    number = stmt ? sqlite3_bind_parameter_index(stmt, name->c_str()) : 0;
    if (number < 1) {
      status.errorText = StrFormat("SQL bind error %s", sqlite3_errmsg(db));
      status.lastResult = sqlite3_errcode(db);
      return false;
    }
  }
  int rc = SQLITE_OK;
  switch (value.kind) {
    case sDBVALUE::kInt:
      rc = sqlite3_bind_int(stmt, number, value.integer);
      break;
    case sDBVALUE::kDouble:
      rc = sqlite3_bind_double(stmt, number, value.real);
      break;
    case sDBVALUE::kText:
      // SQLITE_TRANSIENT makes SQLite copy the text at once, so the value's buffer may go after
      // the call. A negative length reads up to the terminating NUL.
      rc = sqlite3_bind_text(stmt, number, value.text ? value.text : "", value.length, SQLITE_TRANSIENT);
      break;
  }
  return rc == SQLITE_OK || fail(status);
}

bool cSQLITEBACKEND::stepDo(sDBSTATUS& status) {
  int rc = sqlite3_step(stmt);
  status.lastResult = rc;
  // Only SQLITE_DONE succeeds, so a statement that yields a row counts as a failure here.
  return rc == SQLITE_DONE || fail(status);
}

int cSQLITEBACKEND::stepQuery(sDBSTATUS& status) {
  int rc = sqlite3_step(stmt);
  status.lastResult = rc;
  if (rc == SQLITE_ROW) return 1;
  if (rc == SQLITE_DONE) return 0;
  fail(status);
  return -1;
}

// Every case returns true. An unknown column, an index out of range, no statement or a NULL value
// all leave text empty. A name is matched without regard to case, the first match wins, and that
// column is then read by its index.
bool cSQLITEBACKEND::columnText(const AnsiString* name, int index, AnsiString& text, sDBSTATUS& status) {
  text.clear();
  if (!stmt) return true;
  if (name) {
    index = -1;
    for (int i = 0; i < columnCount && index < 0; ++i) {
      const char* n = sqlite3_column_name(stmt, i);
      if (n && lstrcmpiA(n, name->c_str()) == 0) index = i;
    }
    if (index < 0) return true;
    return columnText(nullptr, index, text, status);
  }
  if (index < 0 || index >= columnCount) return true;
  const unsigned char* value = sqlite3_column_text(stmt, index);
  // The byte count is taken after sqlite3_column_text, so it counts that text and keeps any
  // embedded NUL bytes.
  if (value) text.assign(reinterpret_cast<const char*>(value), static_cast<size_t>(sqlite3_column_bytes(stmt, index)));
  return true;
}

bool cSQLITEBACKEND::finalize(sDBSTATUS& status) {
  // Unlike closeStatement, this writes lastResult even on success. Finalizing a null statement
  // returns SQLITE_OK.
  int rc = sqlite3_finalize(stmt);
  stmt = nullptr;
  columnCount = 0;
  status.lastResult = rc;
  return rc == SQLITE_OK || fail(status);
}

bool cSQLITEBACKEND::reset(sDBSTATUS& status) {
  if (!stmt) return true;
  int rc = sqlite3_reset(stmt);
  status.lastResult = rc;
  return rc == SQLITE_OK || fail(status);
}

bool cSQLITEBACKEND::exec(const char* sql, ExecCallback callback, void* argument, int, sDBSTATUS& status) {
  char* message = nullptr;
  // A callback that returns nonzero stops the run with SQLITE_ABORT. SQLite's own message is
  // preferred when it made one, and it is freed here.
  int rc = sqlite3_exec(db, sql ? sql : "", callback, argument, &message);
  status.lastResult = rc;
  if (rc == SQLITE_OK) return true;
  status.errorText = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

bool cSQLITEBACKEND::run(const char* sql, sDBSTATUS& status) { return exec(sql, nullptr, nullptr, 0, status); }
bool cSQLITEBACKEND::begin(sDBSTATUS& status) { return run("BEGIN TRANSACTION", status); }
bool cSQLITEBACKEND::commit(sDBSTATUS& status) { return run("COMMIT TRANSACTION", status); }
bool cSQLITEBACKEND::rollback(sDBSTATUS& status) { return run("ROLLBACK TRANSACTION", status); }

sNAMEQUERY cSQLITEBACKEND::tablesQuery() const {
  return {"SELECT name FROM sqlite_master WHERE type='table' ", nullptr};
}

sNAMEQUERY cSQLITEBACKEND::fieldsQuery(const AnsiString& table) const {
  return {StrFormat("PRAGMA TABLE_INFO(%s)", table.c_str()), "NAME"};
}

sNAMEQUERY cSQLITEBACKEND::indexesQuery(const AnsiString& table) const {
  return {StrFormat("PRAGMA INDEX_LIST(%s)", table.c_str()), "NAME"};
}
