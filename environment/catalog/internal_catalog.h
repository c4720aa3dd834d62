#pragma once
// The steps that bring catalog.db3 up to the tables, columns and indexes of
// the internal schema. Each opens its own database object, named after the
// step, on the environment's first connection descriptor.
#include "storage/catalog_schema.h"
#include "storage/db_connection.h"
#include "support/basics/no_case_compare.h"
#include "text/ansi_string.h"

bool CreateInternalDbTables(AnsiString& error);
bool local_make_table(cDBCONNECTION* descriptor, const NoCaseNameSet& existing, const AnsiString& table,
                      std::span<const sCOLUMNDEF> columns, AnsiString& error);
bool CreateTableMain(const NoCaseNameSet& existing, AnsiString& error);
bool CreateTableSendTaxis(const NoCaseNameSet& existing, AnsiString& error);
bool CreateTableNewPkg(const NoCaseNameSet& existing, AnsiString& error);
bool CreateTableS1Wait(const NoCaseNameSet& existing, AnsiString& error);
bool DropDeprecated(const NoCaseNameSet& existing, AnsiString& error);
