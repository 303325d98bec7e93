// Runs a list of statements as one transaction on an open connection.
#pragma once

#include <sqlite3.h>

#include "core/json.hpp"
#include "core/outcome.hpp"

namespace kir {

// Runs every {sql, values} of `statements` between BEGIN IMMEDIATE and COMMIT and answers the
// list of their {rowsAffected, lastInsertId}. When one fails, the transaction is rolled back, so
// nothing of the list stays, and that statement's failure is answered with its position.
Outcome run_transaction(sqlite3* db, const json& statements);

}  // namespace kir
