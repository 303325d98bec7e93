#include "bridges/sql_statements.hpp"

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "bridges/sql_json.hpp"
#include "core/base64.hpp"

namespace kir {
namespace {

// Closes the statement whatever way the caller leaves.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() { sqlite3_finalize(handle); }
};

std::string engine_error(sqlite3* db) {
  return sqlite3_errmsg(db);
}

// The index into the values list of a numbered parameter ("?NNN", "$NNN"), or nothing.
std::optional<size_t> parameter_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  size_t n = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc() || end != digits.data() + digits.size() || n == 0) return std::nullopt;
  return n - 1;
}

// Binds every parameter of the statement. "$N" and "?N" take values[N-1] whatever their place in
// the text (SQLite numbers "$N" parameters by first appearance, not by N); a bare "?" takes the
// value of its own position. Values without a parameter are ignored.
std::optional<std::string> bind_all(sqlite3* db, sqlite3_stmt* statement,
                                    const std::vector<SqlValue>& values) {
  const int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    std::optional<size_t> slot;
    if (name == nullptr) {
      slot = size_t(index - 1);
    } else if (name[0] == '$' || name[0] == '?') {
      slot = parameter_number(name + 1);
    }
    if (!slot) {
      return std::string("parámetro no admitido: ") + (name ? name : "?") + " (use $N, ? o ?N)";
    }
    if (*slot >= values.size()) {
      std::string label = name ? name : "?" + std::to_string(index);
      return "falta el valor del parámetro " + label + ": se recibieron " +
             std::to_string(values.size()) + " valores";
    }
    const SqlValue& v = values[*slot];
    int rc = SQLITE_OK;
    switch (v.kind) {
      case SqlValue::Kind::null:
        rc = sqlite3_bind_null(statement, index);
        break;
      case SqlValue::Kind::integer:
        rc = sqlite3_bind_int64(statement, index, v.integer);
        break;
      case SqlValue::Kind::real:
        rc = sqlite3_bind_double(statement, index, v.real);
        break;
      case SqlValue::Kind::text:
        rc = sqlite3_bind_text64(statement, index, v.bytes.data(), v.bytes.size(), SQLITE_STATIC,
                                 SQLITE_UTF8);
        break;
      case SqlValue::Kind::blob:
        rc = sqlite3_bind_blob64(statement, index, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK) return engine_error(db);
  }
  return std::nullopt;
}

// Walks the statements of a text one after another. `next` prepares the following statement and
// answers false at the end of the text (or on an error, then held in `error`).
class StatementCursor {
 public:
  StatementCursor(sqlite3* db, const std::string& sql)
      : db_(db), rest_(sql.data()), end_(sql.data() + sql.size()) {}

  bool next(Statement& statement, std::string& error) {
    sqlite3_finalize(statement.handle);
    statement.handle = nullptr;
    while (rest_ < end_) {
      const char* tail = nullptr;
      int rc = sqlite3_prepare_v3(db_, rest_, int(end_ - rest_), 0, &statement.handle, &tail);
      if (rc != SQLITE_OK) {
        error = engine_error(db_);
        return false;
      }
      if (statement.handle == nullptr && (tail == nullptr || tail <= rest_)) {
        return false;  // nothing more the engine reads (a NUL ends the text for it)
      }
      rest_ = tail ? tail : end_;
      if (statement.handle != nullptr) return true;  // else only blanks or a comment was left
    }
    return false;
  }

 private:
  sqlite3* db_;
  const char* rest_;
  const char* end_;
};

// Steps a statement whose rows nobody reads.
std::optional<std::string> step_through(sqlite3* db, sqlite3_stmt* statement) {
  for (;;) {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) return engine_error(db);
  }
}

}  // namespace

std::string decode_sql_values(const json& values, std::vector<SqlValue>& out) {
  out.clear();
  if (values.is_null()) return {};
  if (!values.is_array()) return "los valores deben ser una lista";
  out.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const json& v = values[i];
    SqlValue value;
    if (v.is_null()) {
      value.kind = SqlValue::Kind::null;
    } else if (v.is_boolean()) {
      value.kind = SqlValue::Kind::integer;
      value.integer = v.get<bool>() ? 1 : 0;
    } else if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u <= uint64_t(std::numeric_limits<int64_t>::max())) {
        value.kind = SqlValue::Kind::integer;
        value.integer = int64_t(u);
      } else {
        value.kind = SqlValue::Kind::real;
        value.real = double(u);
      }
    } else if (v.is_number_integer()) {
      value.kind = SqlValue::Kind::integer;
      value.integer = v.get<int64_t>();
    } else if (v.is_number_float()) {
      double d = v.get<double>();
      // 2^63 is exactly representable; anything in [-2^63, 2^63) that is whole fits int64.
      if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
          d < 9223372036854775808.0) {
        value.kind = SqlValue::Kind::integer;
        value.integer = int64_t(d);
      } else {
        value.kind = SqlValue::Kind::real;
        value.real = d;
      }
    } else if (v.is_string()) {
      value.kind = SqlValue::Kind::text;
      value.bytes = v.get<std::string>();
    } else if (v.is_object() && v.size() == 1 && v.contains("$bytes") && v["$bytes"].is_string()) {
      auto bytes = base64_decode(v["$bytes"].get<std::string>());
      if (!bytes) return "el valor " + std::to_string(i + 1) + " no es base64 válido";
      value.kind = SqlValue::Kind::blob;
      value.bytes = std::move(*bytes);
    } else {
      return "el valor " + std::to_string(i + 1) +
             " no se puede guardar: se admiten números, textos, null, booleanos y bytes";
    }
    out.push_back(std::move(value));
  }
  return {};
}

Outcome run_execute(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values) {
  StatementCursor cursor(db, sql);
  Statement statement;
  std::string error;
  int64_t rows_affected = 0;
  while (cursor.next(statement, error)) {
    if (auto failure = bind_all(db, statement.handle, values)) return Outcome::failure(*failure);
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE of the connection, so
    // a statement that changes nothing (a PRAGMA, CREATE TABLE) would report an older count.
    // Only a statement that changed rows takes it.
    int64_t before = sqlite3_total_changes64(db);
    if (auto failure = step_through(db, statement.handle)) return Outcome::failure(*failure);
    rows_affected = sqlite3_total_changes64(db) != before ? sqlite3_changes64(db) : 0;
  }
  if (!error.empty()) return Outcome::failure(error);
  ordered_json answer = ordered_json::object();
  answer["rowsAffected"] = rows_affected;
  answer["lastInsertId"] = int64_t(sqlite3_last_insert_rowid(db));
  return Outcome::success(std::move(answer));
}

namespace {

// Opens a result set's object with its column names: {"columns":["a","b"]
void write_column_names(JsonBuffer& out, sqlite3_stmt* s, int count) {
  out.put("{\"columns\":[");
  for (int c = 0; c < count; ++c) {
    const char* name = sqlite3_column_name(s, c);
    if (c > 0) out.put(',');
    write_json_string(out, name ? name : "");
  }
  out.put(']');
}

// Writes column `c` of the current row as a JSON value; false when the engine failed.
bool write_column(JsonBuffer& out, sqlite3_stmt* s, int c) {
  switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER:
      write_json_integer(out, sqlite3_column_int64(s, c));
      return true;
    case SQLITE_FLOAT:
      write_json_real(out, sqlite3_column_double(s, c));
      return true;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
      int size = sqlite3_column_bytes(s, c);
      if (text == nullptr && size > 0) return false;
      write_json_string(out, std::string_view(text ? text : "", size_t(size)));
      return true;
    }
    case SQLITE_BLOB: {
      const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, c));
      int size = sqlite3_column_bytes(s, c);
      if (blob == nullptr && size > 0) return false;
      out.put("{\"$bytes\":\"");
      out.put(base64_encode(std::string_view(blob ? blob : "", size_t(size))));
      out.put("\"}");
      return true;
    }
    default:
      out.put("null");
      return true;
  }
}

// The rows of every statement as one list of objects: [{"name": value, ...}, ...].
Outcome select_objects(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values) {
  StatementCursor cursor(db, sql);
  Statement statement;
  std::string error;
  JsonBuffer out;
  out.put('[');
  bool first_row = true;
  // Each column's `"name":` (with the comma before it, after the first), written once per
  // statement into one text.
  std::string names;
  std::vector<std::string_view> keys;
  while (cursor.next(statement, error)) {
    sqlite3_stmt* s = statement.handle;
    if (auto failure = bind_all(db, s, values)) return Outcome::failure(*failure);
    const int columns = sqlite3_column_count(s);
    JsonBuffer written;
    std::vector<size_t> ends;
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(s, c);
      if (c > 0) written.put(',');
      write_json_string(written, name ? name : "");
      written.put(':');
      ends.push_back(written.size());
    }
    names = written.take();
    keys.clear();
    for (size_t c = 0, begin = 0; c < ends.size(); begin = ends[c++]) {
      keys.push_back(std::string_view(names).substr(begin, ends[c] - begin));
    }
    for (;;) {
      int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return Outcome::failure(engine_error(db));
      if (!first_row) out.put(',');
      out.put('{');
      first_row = false;
      for (int c = 0; c < columns; ++c) {
        out.put(keys[size_t(c)]);
        if (!write_column(out, s, c)) return Outcome::failure(engine_error(db));
      }
      out.put('}');
    }
  }
  if (!error.empty()) return Outcome::failure(error);
  out.put(']');
  return Outcome::success_raw(out.take());
}

// The rows with their column names once, one set per statement that has columns:
// [{"columns": ["name", ...], "rows": [[value, ...], ...]}, ...].
Outcome select_compact(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values) {
  StatementCursor cursor(db, sql);
  Statement statement;
  std::string error;
  JsonBuffer out;
  out.put('[');
  bool first_set = true;
  while (cursor.next(statement, error)) {
    sqlite3_stmt* s = statement.handle;
    if (auto failure = bind_all(db, s, values)) return Outcome::failure(*failure);
    const int columns = sqlite3_column_count(s);
    if (columns > 0) {
      if (!first_set) out.put(',');
      first_set = false;
      write_column_names(out, s, columns);
      out.put(",\"rows\":[");
    }
    bool first_row = true;
    for (;;) {
      int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return Outcome::failure(engine_error(db));
      if (columns == 0) continue;
      if (!first_row) out.put(',');
      first_row = false;
      out.put('[');
      for (int c = 0; c < columns; ++c) {
        if (c > 0) out.put(',');
        if (!write_column(out, s, c)) return Outcome::failure(engine_error(db));
      }
      out.put(']');
    }
    if (columns > 0) out.put("]}");
  }
  if (!error.empty()) return Outcome::failure(error);
  out.put(']');
  return Outcome::success_raw(out.take());
}

}  // namespace

Outcome select_columns(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values) {
  StatementCursor cursor(db, sql);
  Statement statement;
  std::string error;
  JsonBuffer out;
  out.put('[');
  bool first_set = true;
  // A column stays a list of text indices while it holds only texts and nulls (-1); its first
  // other value turns it into a list of values, the texts so far written out in place.
  struct Column {
    bool texts = true;
    std::vector<int32_t> ids;
    JsonBuffer values;
  };
  while (cursor.next(statement, error)) {
    sqlite3_stmt* s = statement.handle;
    if (auto failure = bind_all(db, s, values)) return Outcome::failure(*failure);
    const int count = sqlite3_column_count(s);
    std::vector<Column> columns(size_t(count > 0 ? count : 0));
    std::unordered_map<std::string_view, int32_t> known;
    std::deque<std::string> texts;  // stable: the keys of `known` view into them
    size_t rows = 0;
    auto text_value = [](sqlite3_stmt* st, int c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      return std::string_view(text ? text : "", size_t(sqlite3_column_bytes(st, c)));
    };
    for (;;) {
      int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return Outcome::failure(engine_error(db));
      if (count == 0) continue;
      for (int c = 0; c < count; ++c) {
        Column& column = columns[size_t(c)];
        const int type = sqlite3_column_type(s, c);
        if (column.texts && (type == SQLITE_TEXT || type == SQLITE_NULL)) {
          if (type == SQLITE_NULL) {
            column.ids.push_back(-1);
            continue;
          }
          std::string_view text = text_value(s, c);
          if (text.data() == nullptr) return Outcome::failure(engine_error(db));
          auto found = known.find(text);
          if (found == known.end()) {
            texts.emplace_back(text);
            found = known.emplace(texts.back(), int32_t(texts.size() - 1)).first;
          }
          column.ids.push_back(found->second);
          continue;
        }
        if (column.texts) {
          column.texts = false;
          for (size_t r = 0; r < column.ids.size(); ++r) {
            if (r > 0) column.values.put(',');
            if (column.ids[r] < 0) {
              column.values.put("null");
            } else {
              write_json_string(column.values, texts[size_t(column.ids[r])]);
            }
          }
          std::vector<int32_t>().swap(column.ids);
        }
        if (rows > 0) column.values.put(',');
        if (!write_column(column.values, s, c)) return Outcome::failure(engine_error(db));
      }
      ++rows;
    }
    if (count == 0) continue;
    if (!first_set) out.put(',');
    first_set = false;
    write_column_names(out, s, count);
    out.put(",\"count\":");
    write_json_integer(out, int64_t(rows));
    out.put(",\"texts\":[");
    for (size_t t = 0; t < texts.size(); ++t) {
      if (t > 0) out.put(',');
      write_json_string(out, texts[t]);
    }
    out.put("],\"data\":[");
    for (int c = 0; c < count; ++c) {
      Column& column = columns[size_t(c)];
      if (c > 0) out.put(',');
      if (column.texts) {
        out.put("{\"t\":[");
        char digits[16];
        for (size_t r = 0; r < column.ids.size(); ++r) {
          if (r > 0) out.put(',');
          if (column.ids[r] < 0) {
            out.put("null");
          } else {
            auto end = std::to_chars(digits, digits + sizeof digits, column.ids[r]).ptr;
            out.put(std::string_view(digits, size_t(end - digits)));
          }
        }
        out.put("]}");
      } else {
        out.put('[');
        out.put(std::string_view(column.values.take()));
        out.put(']');
      }
    }
    out.put("]}");
  }
  if (!error.empty()) return Outcome::failure(error);
  out.put(']');
  return Outcome::success_raw(out.take());
}

Outcome run_select(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values,
                   bool compact) {
  return compact ? select_compact(db, sql, values) : select_objects(db, sql, values);
}

}  // namespace kir
