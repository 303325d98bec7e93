// The SQL function "casefold" (core/case_fold.hpp), registered on every connection of the SQL
// bridge: searches fold the stored texts and the typed words with it alike. NULL stays NULL; any
// other value folds as its text. The database's own UPPER, LOWER and LIKE stay as they are.
#pragma once

#include <sqlite3.h>

namespace kir {

// SQLITE_OK, or the engine's code when it cannot be registered.
int register_case_fold(sqlite3* db);

}  // namespace kir
