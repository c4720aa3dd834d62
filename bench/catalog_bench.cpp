// The catalog step: on a fresh catalog.db3 and on an up-to-date one, its time
// and the SQLite connections it opens, against SQLite running the same DDL
// on one connection.
//   catalog_bench [repeats]
#include <windows.h>

#include "bench/bench_clock.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "environment/idriver_srv.h"
#include "storage/catalog_schema.h"
#include "storage/sqlite3_db.h"
#include "storage/sqlite_backend.h"
#include "text/text_convert.h"

namespace {

// Deletes the database and its -wal and -shm side files, so a fresh run starts with none of them;
// a file that is not there only makes DeleteFileA fail.
void Remove(const AnsiString& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) DeleteFileA((file + suffix).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Ten repeats unless the first argument gives a number; every figure printed below is a total
  // divided by this count.
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  char tmp[MAX_PATH + 1];
  GetTempPathA(MAX_PATH, tmp);
  AnsiString dir = StrFormat("%srxbench-catalog-%lu", tmp, GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);

  // Points the program path and common data folder at the per-process temporary folder, so the
  // catalog file is made in the folder created above.
  sENVSOURCES sources = sENVSOURCES::Windows();
  sources.exePath = dir + "\\rondex-install.exe";
  sources.commonAppData = dir;
  cENVIRON env(false, sources);
  env.ClientSaveDir = dir;
  const AnsiString file = dir + "\\catalog.db3";

  double fresh = 0;
  long freshConnections = 0;
  for (int i = 0; i < repeats; ++i) {
    Remove(file);
    // The counter is read before and after, so the difference is the number of connections this
    // one call opened.
    long before = cSQLITEBACKEND::filesOpened;
    double t0 = Seconds();
    env.makeInternalDbCatalog();
    fresh += Seconds() - t0;
    freshConnections += cSQLITEBACKEND::filesOpened - before;
  }
  // The file left by the last fresh run is kept, so this loop times the step on a catalog that
  // already matches.
  double upToDate = 0;
  long upConnections = 0;
  for (int i = 0; i < repeats; ++i) {
    long before = cSQLITEBACKEND::filesOpened;
    double t0 = Seconds();
    env.makeInternalDbCatalog();
    upToDate += Seconds() - t0;
    upConnections += cSQLITEBACKEND::filesOpened - before;
  }

  // The same tables and indexes as one script, run by a single sqlite3_exec on one connection as
  // the baseline.
  AnsiString ddl = "PRAGMA journal_mode=WAL;";
  for (const auto& table : CatalogTables()) ddl += CreateTableSql(table, false) + ";";
  for (const auto& index : CatalogIndexes()) ddl += AnsiString(index.statement) + ";";
  double bare = 0;
  for (int i = 0; i < repeats; ++i) {
    Remove(file);
    double t0 = Seconds();
    sqlite3* db = nullptr;
    sqlite3_open(AnsiToUtf8(file).c_str(), &db);
    sqlite3_exec(db, ddl.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    bare += Seconds() - t0;
  }

  std::printf("catalog step, fresh file:      %8.1f ms, %ld connections\n", fresh * 1000 / repeats,
              freshConnections / repeats);
  std::printf("catalog step, up-to-date file: %8.1f ms, %ld connections\n", upToDate * 1000 / repeats,
              upConnections / repeats);
  std::printf("same DDL on one connection:    %8.1f ms, 1 connection\n", bare * 1000 / repeats);
  // Above 1 the catalog step is slower than the bare DDL; e.g. 12 ms against 4 ms prints 3.0.
  std::printf("ratio fresh/bare: %.1f, up-to-date/bare: %.1f\n", fresh / bare, upToDate / bare);
  Remove(file);
  return 0;
}
