/*
 * Runs a list of SQL statements as one unit on a connection the caller already opened. The whole
 * list is decoded and scanned for transaction words before BEGIN IMMEDIATE, so a malformed item is
 * refused with nothing to undo. Then run_execute takes the items in order, and their answers
 * gather in one array that is returned after COMMIT. SQLite's autocommit flag, off while a
 * transaction is open, is what the code consults before, during and after the run.
 */
#include "bridges/sql_transaction.hpp"

#include <string>
#include <vector>

#include "bridges/sql_statements.hpp"

namespace kir {

namespace {

// Empty means success. The message is copied at once, because sqlite3_errmsg describes the
// connection's latest call and a following ROLLBACK would replace it.
std::string exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
  return sqlite3_errmsg(db);
}

// The first word of a statement, upper-cased, after spaces and comments.
std::string first_word(const char* text) {
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f') ++p;
    if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
      // An unclosed comment stops at the terminating zero; two more steps would leave the text.
      if (*p) p += 2;
    } else {
      break;
    }
  }
  // Clearing bit 0x20 upper-cases an ASCII letter: 'b' (0x62) becomes 'B' (0x42).
  std::string word;
  while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) word += char(*p++ & ~0x20);
  return word;
}

// Whether the text holds a statement that would end or nest the transaction (BEGIN, COMMIT,
// END, ROLLBACK, SAVEPOINT, RELEASE); such a list could not be undone as one unit.
bool controls_transaction(sqlite3* db, const std::string& sql) {
  static const char* const words[] = {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"};
  const char* rest = sql.c_str();
  while (*rest) {
    for (const char* word : words) {
      if (first_word(rest) == word) return true;
    }
    // Compiled to find where this statement ends: `tail` then points at the next one. It is
    // finalized without being stepped.
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, rest, -1, &statement, &tail) != SQLITE_OK) {
      sqlite3_finalize(statement);
      return false;  // the statement's own failure is reported when it runs
    }
    sqlite3_finalize(statement);
    if (tail == nullptr || tail == rest) break;
    rest = tail;
  }
  return false;
}

// Some errors, such as a full disk, can make SQLite roll back by itself; the test avoids a second
// ROLLBACK.
void roll_back(sqlite3* db) {
  if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

Outcome run_transaction(sqlite3* db, const json& statements) {
  if (!statements.is_array())
    return Outcome::failure("falta la lista de sentencias \"statements\"");
  // Everything is checked before the transaction starts.
  std::vector<std::pair<std::string, std::vector<SqlValue>>> list;
  list.reserve(statements.size());
  for (size_t i = 0; i < statements.size(); ++i) {
    const json& statement = statements[i];
    auto sql = statement.is_object() ? statement.find("sql") : statement.end();
    if (!statement.is_object() || sql == statement.end() || !sql->is_string()) {
      return Outcome::failure("sentencia " + std::to_string(i + 1) +
                              ": falta el texto SQL \"sql\"");
    }
    std::vector<SqlValue> values;
    auto given = statement.find("values");
    // Without "values" a null is passed, which decodes to an empty list.
    std::string invalid = decode_sql_values(given != statement.end() ? *given : json(), values);
    if (!invalid.empty())
      return Outcome::failure("sentencia " + std::to_string(i + 1) + ": " + invalid);
    list.emplace_back(sql->get<std::string>(), std::move(values));
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (controls_transaction(db, list[i].first)) {
      return Outcome::failure("sentencia " + std::to_string(i + 1) +
                              ": no se admiten sentencias de transacción dentro de la lista");
    }
  }
  if (sqlite3_get_autocommit(db) == 0) {
    return Outcome::failure("ya hay una transacción abierta en esta base de datos");
  }
  // IMMEDIATE takes the write lock now, so a competing writer fails this line instead of a
  // statement midway.
  if (std::string failure = exec(db, "BEGIN IMMEDIATE"); !failure.empty()) {
    return Outcome::failure(failure);
  }
  ordered_json results = ordered_json::array();
  for (size_t i = 0; i < list.size(); ++i) {
    Outcome outcome = run_execute(db, list[i].first, list[i].second);
    // A statement that ended the transaction itself (COMMIT, ROLLBACK) breaks the unit too.
    if (outcome.ok && sqlite3_get_autocommit(db) != 0) {
      outcome = Outcome::failure("la sentencia terminó la transacción");
    }
    if (!outcome.ok) {
      roll_back(db);
      return Outcome::failure("sentencia " + std::to_string(i + 1) + ": " + outcome.error);
    }
    results.push_back(std::move(outcome.value));
  }
  if (std::string failure = exec(db, "COMMIT"); !failure.empty()) {
    // A COMMIT refused as busy leaves the transaction open, so it is ended here.
    roll_back(db);
    return Outcome::failure(failure);
  }
  return Outcome::success(std::move(results));
}

}  // namespace kir
