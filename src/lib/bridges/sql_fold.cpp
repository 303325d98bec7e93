/*
 * Binds the SQL name "casefold" to its shared body on one connection.
 */
#include "bridges/sql_fold.hpp"

#include "bridges/sql_fold_function.hpp"

namespace kir {

int register_case_fold(sqlite3* db) {
  // Innocuous keeps it callable from views and triggers under an untrusted schema; deterministic
  // also allows it in indexes.
  return sqlite3_create_function_v2(db, "casefold", 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    &sql_fold::case_fold, nullptr, nullptr, nullptr);
}

}  // namespace kir
