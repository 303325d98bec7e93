// The SQL bridge's function "casefold" as a loadable extension of the sqlite3 shell, so that the
// benchmarks' shell runs the very statements the program runs:
//   .load build/libkir-casefold-sqlite sqlite3_casefold_init
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "bridges/sql_fold_function.hpp"

extern "C" int sqlite3_casefold_init(sqlite3* db, char**, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return sqlite3_create_function_v2(db, "casefold", 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    &kir::sql_fold::case_fold, nullptr, nullptr, nullptr);
}
