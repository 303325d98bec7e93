// Runs the statements of one SQL request on an open connection: binds the values, steps every
// statement of the text in order, and answers the execute summary or the selected rows.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/outcome.hpp"

namespace kir {

// One value to bind, decoded from the request once and bound to every statement of the text.
struct SqlValue {
  enum class Kind { null, integer, real, text, blob } kind = Kind::null;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text or blob
};

// Decodes the request's values: numbers (int64 when integral, else double), strings, null,
// booleans (1/0) and {"$bytes": base64} for blobs. Answers an error text for anything else.
// A missing list is an empty one.
std::string decode_sql_values(const json& values, std::vector<SqlValue>& out);

// Runs every statement of `sql` and answers {rowsAffected, lastInsertId}: the changes of the
// last statement (0 when it changes nothing) and the connection's last inserted row id.
Outcome run_execute(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values);

// Runs every statement of `sql` and answers the rows they return, as JSON text: an array of
// objects keyed by the result column names, in column order. `compact` answers the same rows with
// each statement's column names once: [{"columns": [...], "rows": [[value, ...], ...]}, ...].
Outcome run_select(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values,
                   bool compact = false);

// The same rows by columns, each text written once: one set per statement that has columns,
// [{"columns": [name, ...], "count": N, "texts": [text, ...], "data": [column, ...]}, ...].
// A column whose values are all texts or nulls is {"t": [index into texts or null, ...]}; any
// other column is the list of its N values as the compact form writes them.
Outcome select_columns(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values);

// The same rows as one binary body (bytes of the bulk kind "rows"), which the page turns into row
// objects in one pass without parsing text; when that body would be shorter than `json_below`
// bytes, the JSON of select_columns instead (a small answer stays in the channel's reply).
// Little-endian; every count and offset a 32-bit unsigned number; sections padded with zeros to
// multiples of 8 bytes, so that the numbers can be read in place:
//   "KRW1", set count; then per set:
//   columns C, rows N, texts T, text bytes, blobs B, blob bytes, 0, 0;
//   C name indices into the texts; C column kinds; T + 1 ends of the texts in UTF-16 code units
//   (the first 0), B + 1 ends of the blobs in bytes (the first 0); padding;
//   the texts as one block of valid UTF-8, padding; the blobs end to end, padding;
//   per column by its kind: 0, numbers: N doubles; 1, texts and nulls: N signed indices into the
//   texts, -1 for null, padding; 2, mixed: N type bytes (0 null, 1 integer, 2 real, 3 text,
//   4 blob), padding, then N doubles: the number, or the index of the text or blob.
// Integers become the nearest double, as a JSON reader takes their digits; NaN answers null.
// A text repeated in a set is mostly written once; a column of mostly distinct texts stops being
// searched for repeats, so there the same text may stand more than once.
Outcome select_rows_body(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values,
                         size_t json_below);

}  // namespace kir
