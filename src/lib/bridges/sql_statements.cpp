#include "bridges/sql_statements.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "bridges/sql_json.hpp"
#include "core/base64.hpp"
#include "core/utf8.hpp"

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

namespace {

// The distinct texts of one result set in order of first appearance, their bytes made valid UTF-8
// (each maximal invalid subpart one U+FFFD, as the JSON writer does) and laid end to end in one
// block, with the end of each in bytes and in UTF-16 code units (what the page cuts by).
class TextTable {
 public:
  // The index of the text, added when new; `added` says which. With `look_up` false the text is
  // added without looking for it (a column whose texts rarely repeat skips the search).
  int32_t add(std::string_view text, bool& added, bool look_up = true) {
    std::string repaired;
    uint64_t units = 0;
    if (!measure(text, units)) {
      repaired = replace_invalid_utf8(text);
      text = repaired;
      measure(text, units);
    }
    added = true;
    if (!look_up) return append(text, units);
    if ((hashes_.size() + 1) * 2 > slots_.size()) rehash();
    const size_t hash = std::hash<std::string_view>()(text);
    const size_t mask = slots_.size() - 1;
    const uint64_t tag = uint64_t(hash) & ~uint64_t(0xFFFFFFFF);
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const uint64_t held = slots_[slot];
      if (held == 0) {
        const int32_t index = append(text, units);
        slots_[slot] = tag | (uint64_t(index) + 1);
        hashes_.push_back({hash, uint32_t(index)});
        return index;
      }
      // The hash's upper half is kept in the slot, so that a probe rarely reads anything else.
      if ((held & ~uint64_t(0xFFFFFFFF)) == tag) {
        const auto found = int32_t((held & 0xFFFFFFFF) - 1);
        if (at(size_t(found)) == text) {
          added = false;
          return found;
        }
      }
    }
  }
  int32_t add(std::string_view text) {
    bool added = false;
    return add(text, added);
  }
  size_t size() const { return ends_.size(); }
  std::string_view at(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(block_.data() + begin, ends_[i] - begin);
  }
  std::string_view block() const { return std::string_view(block_.data(), block_.size()); }
  uint64_t utf16_end(size_t i) const { return unit_ends_[i]; }

 private:
  // Whether the text is valid UTF-8, and its length in UTF-16 code units (one per sequence, two
  // for the four-byte ones). Runs of ASCII are passed eight bytes at a time.
  static bool measure(std::string_view text, uint64_t& units) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    uint64_t count = 0;
    size_t i = 0;
    while (i < n) {
      if (i + 8 <= n) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        if ((v & 0x8080808080808080ULL) == 0) {
          i += 8;
          count += 8;
          continue;
        }
      }
      if (p[i] < 0x80) {
        ++i;
        ++count;
        continue;
      }
      size_t bad = 0;
      const size_t length = utf8_sequence(p + i, n - i, bad);
      if (length == 0) return false;
      count += length == 4 ? 2 : 1;
      i += length;
    }
    units = count;
    return true;
  }
  int32_t append(std::string_view text, uint64_t units) {
    const auto index = int32_t(ends_.size());
    block_.put(text);
    ends_.push_back(block_.size());
    units_ += units;
    unit_ends_.push_back(units_);
    return index;
  }
  void rehash() {
    std::vector<uint64_t> next(std::max<size_t>(64, slots_.size() * 2), 0);
    const size_t mask = next.size() - 1;
    for (const auto& [hash, index] : hashes_) {
      size_t slot = hash & mask;
      while (next[slot] != 0) slot = (slot + 1) & mask;
      next[slot] = (uint64_t(hash) & ~uint64_t(0xFFFFFFFF)) | (uint64_t(index) + 1);
    }
    slots_.swap(next);
  }

  JsonBuffer block_;  // grows in place, without copies
  std::vector<size_t> ends_;
  std::vector<uint64_t> unit_ends_;
  uint64_t units_ = 0;
  std::vector<std::pair<size_t, uint32_t>> hashes_;  // of the texts looked up: hash, index
  // Open addressing: 0 for a free slot, else the upper half of the text's hash and its index + 1.
  std::vector<uint64_t> slots_;
};

// The rows of one statement by columns: each value's own type, its number, or the index of its
// text (in the set's TextTable) or of its blob.
struct ResultSet {
  enum Type : uint8_t { null = 0, integer = 1, real = 2, text = 3, blob = 4 };
  union Slot {
    int64_t integer;
    double real;
  };
  struct Column {
    std::vector<uint8_t> types;
    std::vector<Slot> slots;
    bool only_texts = true;    // texts and nulls
    bool only_numbers = true;  // integers and reals
    // Texts seen and texts new so far; a column of mostly distinct texts stops looking them up.
    uint32_t texts_seen = 0;
    uint32_t texts_new = 0;
    bool look_up = true;
  };
  std::vector<Column> columns;
  std::vector<std::string> names;
  size_t rows = 0;
  // The values' texts come first; the column names are added after them (name_ids).
  TextTable texts;
  size_t value_texts = 0;
  std::vector<uint32_t> name_ids;
  std::string blobs;
  std::vector<size_t> blob_ends;
};

// After this many texts of a column, a column whose texts were more than three quarters new
// stops looking them up: the search of a table of mostly distinct texts costs more than it saves.
constexpr uint32_t kLookUpTrial = 4096;

// Runs every statement and collects the rows of each one that has columns. With
// `every_text_once` each distinct text of a set is kept once whatever its column.
std::optional<std::string> collect_sets(sqlite3* db, const std::string& sql,
                                        const std::vector<SqlValue>& values,
                                        std::deque<ResultSet>& sets, bool every_text_once) {
  StatementCursor cursor(db, sql);
  Statement statement;
  std::string error;
  while (cursor.next(statement, error)) {
    sqlite3_stmt* s = statement.handle;
    if (auto failure = bind_all(db, s, values)) return failure;
    const int count = sqlite3_column_count(s);
    if (count <= 0) {
      if (auto failure = step_through(db, s)) return failure;
      continue;
    }
    ResultSet& set = sets.emplace_back();
    set.columns.resize(size_t(count));
    for (int c = 0; c < count; ++c) {
      const char* name = sqlite3_column_name(s, c);
      set.names.emplace_back(name ? name : "");
    }
    for (;;) {
      int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return engine_error(db);
      for (int c = 0; c < count; ++c) {
        ResultSet::Column& column = set.columns[size_t(c)];
        ResultSet::Slot slot{0};
        uint8_t type = ResultSet::null;
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER:
            type = ResultSet::integer;
            slot.integer = sqlite3_column_int64(s, c);
            break;
          case SQLITE_FLOAT:
            slot.real = sqlite3_column_double(s, c);
            // NaN, which SQLite never stores, answers null as in the JSON forms.
            type = std::isnan(slot.real) ? ResultSet::null : ResultSet::real;
            break;
          case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            const int size = sqlite3_column_bytes(s, c);
            if (text == nullptr && size > 0) return engine_error(db);
            type = ResultSet::text;
            bool added = false;
            slot.integer = set.texts.add(std::string_view(text ? text : "", size_t(size)), added,
                                         column.look_up);
            if (!every_text_once && column.look_up) {
              column.texts_new += added ? 1 : 0;
              if (++column.texts_seen == kLookUpTrial && column.texts_new * 4 > kLookUpTrial * 3) {
                column.look_up = false;
              }
            }
            break;
          }
          case SQLITE_BLOB: {
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, c));
            const int size = sqlite3_column_bytes(s, c);
            if (blob == nullptr && size > 0) return engine_error(db);
            type = ResultSet::blob;
            slot.integer = int64_t(set.blob_ends.size());
            set.blobs.append(blob ? blob : "", size_t(size));
            set.blob_ends.push_back(set.blobs.size());
            break;
          }
          default:
            break;
        }
        if (type != ResultSet::text && type != ResultSet::null) column.only_texts = false;
        if (type != ResultSet::integer && type != ResultSet::real) column.only_numbers = false;
        column.types.push_back(type);
        column.slots.push_back(slot);
      }
      ++set.rows;
    }
    set.value_texts = set.texts.size();
    for (const std::string& name : set.names) set.name_ids.push_back(uint32_t(set.texts.add(name)));
  }
  if (!error.empty()) return error;
  return std::nullopt;
}

// The sets as JSON text: [{"columns": [...], "count": N, "texts": [...], "data": [...]}, ...].
std::string columns_json(const std::deque<ResultSet>& sets) {
  JsonBuffer out;
  out.put('[');
  bool first_set = true;
  char digits[24];
  auto put_number = [&](int64_t n) {
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.put(std::string_view(digits, size_t(end - digits)));
  };
  for (const ResultSet& set : sets) {
    if (!first_set) out.put(',');
    first_set = false;
    out.put("{\"columns\":[");
    for (size_t c = 0; c < set.names.size(); ++c) {
      if (c > 0) out.put(',');
      write_json_string(out, set.names[c]);
    }
    out.put("],\"count\":");
    put_number(int64_t(set.rows));
    out.put(",\"texts\":[");
    for (size_t t = 0; t < set.value_texts; ++t) {
      if (t > 0) out.put(',');
      write_json_string(out, set.texts.at(t));
    }
    out.put("],\"data\":[");
    for (size_t c = 0; c < set.columns.size(); ++c) {
      const ResultSet::Column& column = set.columns[c];
      if (c > 0) out.put(',');
      out.put(column.only_texts ? "{\"t\":[" : "[");
      for (size_t r = 0; r < set.rows; ++r) {
        if (r > 0) out.put(',');
        const ResultSet::Slot slot = column.slots[r];
        switch (column.types[r]) {
          case ResultSet::integer:
            write_json_integer(out, slot.integer);
            break;
          case ResultSet::real:
            write_json_real(out, slot.real);
            break;
          case ResultSet::text:
            if (column.only_texts) {
              put_number(slot.integer);
            } else {
              write_json_string(out, set.texts.at(size_t(slot.integer)));
            }
            break;
          case ResultSet::blob: {
            const auto b = size_t(slot.integer);
            const size_t begin = b == 0 ? 0 : set.blob_ends[b - 1];
            out.put("{\"$bytes\":\"");
            out.put(
                base64_encode(std::string_view(set.blobs).substr(begin, set.blob_ends[b] - begin)));
            out.put("\"}");
            break;
          }
          default:
            out.put("null");
        }
      }
      out.put(column.only_texts ? "]}" : "]");
    }
    out.put("]}");
  }
  out.put(']');
  return out.take();
}

// The binary form of the sets (rows_body in sql_statements.hpp). Writes little-endian values at
// known places of a buffer sized beforehand.
static_assert(std::endian::native == std::endian::little, "the rows body is little-endian");

constexpr uint32_t kRowsMagic = 0x3157524B;  // "KRW1"
enum ColumnKind : uint32_t { kNumbers = 0, kTexts = 1, kMixed = 2 };

constexpr size_t pad8(size_t n) {
  return (n + 7) & ~size_t(7);
}

ColumnKind kind_of(const ResultSet::Column& column) {
  // A column of nulls only is one of texts, as the JSON form has it.
  return column.only_texts ? kTexts : column.only_numbers ? kNumbers : kMixed;
}

size_t column_bytes(const ResultSet::Column& column, size_t rows) {
  switch (kind_of(column)) {
    case kNumbers:
      return rows * 8;
    case kTexts:
      return pad8(rows * 4);
    default:
      return pad8(rows) + rows * 8;
  }
}

size_t set_bytes(const ResultSet& set) {
  const size_t columns = set.columns.size();
  size_t bytes = 32 + pad8(4 * (2 * columns + set.texts.size() + 1 + set.blob_ends.size() + 1));
  bytes += pad8(set.texts.block().size()) + pad8(set.blobs.size());
  for (const auto& column : set.columns) bytes += column_bytes(column, set.rows);
  return bytes;
}

class BodyWriter {
 public:
  explicit BodyWriter(char* out) : out_(out) {}
  void u32(uint64_t v) {
    const auto value = uint32_t(v);
    put(&value, 4);
  }
  void put(const void* data, size_t size) {
    if (size > 0) std::memcpy(out_ + at_, data, size);
    at_ += size;
  }
  void f64(double v) { put(&v, 8); }
  void align() {
    const size_t end = pad8(at_);
    std::memset(out_ + at_, 0, end - at_);
    at_ = end;
  }

 private:
  char* out_;
  size_t at_ = 0;
};

// The binary form of the sets, into `out`; an error text when a count outgrows 32 bits.
std::optional<std::string> rows_binary(const std::deque<ResultSet>& sets, std::string& body) {
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
  size_t total = 8;
  for (const ResultSet& set : sets) {
    if (set.texts.block().size() > kLimit || set.blobs.size() > kLimit || set.rows > kLimit) {
      return "la respuesta es demasiado grande";
    }
    total += set_bytes(set);
  }
  // A large body is written in place into memory backed by huge pages where the system allows.
  JsonBuffer out;
  BodyWriter w(out.room(total));
  w.u32(kRowsMagic);
  w.u32(sets.size());
  for (const ResultSet& set : sets) {
    w.u32(set.columns.size());
    w.u32(set.rows);
    w.u32(set.texts.size());
    w.u32(set.texts.block().size());
    w.u32(set.blob_ends.size());
    w.u32(set.blobs.size());
    w.u32(0);
    w.u32(0);
    for (uint32_t id : set.name_ids) w.u32(id);
    for (const auto& column : set.columns) w.u32(kind_of(column));
    w.u32(0);
    for (size_t t = 0; t < set.texts.size(); ++t) w.u32(set.texts.utf16_end(t));
    w.u32(0);
    for (size_t end : set.blob_ends) w.u32(end);
    w.align();
    w.put(set.texts.block().data(), set.texts.block().size());
    w.align();
    w.put(set.blobs.data(), set.blobs.size());
    w.align();
    for (const auto& column : set.columns) {
      switch (kind_of(column)) {
        case kNumbers:
          for (size_t r = 0; r < set.rows; ++r) {
            const auto slot = column.slots[r];
            w.f64(column.types[r] == ResultSet::integer ? double(slot.integer) : slot.real);
          }
          break;
        case kTexts:
          for (size_t r = 0; r < set.rows; ++r) {
            const int32_t id =
                column.types[r] == ResultSet::text ? int32_t(column.slots[r].integer) : -1;
            w.put(&id, 4);
          }
          w.align();
          break;
        default:
          w.put(column.types.data(), set.rows);
          w.align();
          for (size_t r = 0; r < set.rows; ++r) {
            const auto slot = column.slots[r];
            w.f64(column.types[r] == ResultSet::real ? slot.real : double(slot.integer));
          }
      }
    }
  }
  out.advance(total);
  body = out.take();
  return std::nullopt;
}

}  // namespace

Outcome select_columns(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values) {
  std::deque<ResultSet> sets;
  if (auto failure = collect_sets(db, sql, values, sets, true)) {
    return Outcome::failure(*failure);
  }
  return Outcome::success_raw(columns_json(sets));
}

Outcome select_rows_body(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values,
                         size_t json_below) {
  std::deque<ResultSet> sets;
  if (auto failure = collect_sets(db, sql, values, sets, false)) return Outcome::failure(*failure);
  size_t bytes = 8;
  for (const ResultSet& set : sets) bytes += set_bytes(set);
  if (bytes < json_below) return Outcome::success_raw(columns_json(sets));
  std::string body;
  if (auto failure = rows_binary(sets, body)) return Outcome::failure(*failure);
  return Outcome::success_bytes(std::move(body), "rows");
}

Outcome run_select(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values,
                   bool compact) {
  return compact ? select_compact(db, sql, values) : select_objects(db, sql, values);
}

}  // namespace kir
