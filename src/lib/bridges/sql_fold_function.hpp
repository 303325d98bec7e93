// The body of the SQL function "casefold" (sql_fold.hpp), shared by the SQL bridge and the
// loadable extension that gives the sqlite3 shell the same function for the benchmarks
// (tools/sqlite-casefold). Included after <sqlite3.h>, or in the extension after <sqlite3ext.h>
// and SQLITE_EXTENSION_INIT1, whose macros then route the calls to the shell's SQLite.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "core/case_fold.hpp"

namespace kir::sql_fold {

inline void case_fold(sqlite3_context* context, int, sqlite3_value** args) {
  sqlite3_value* value = args[0];
  // Read before the value is turned into text (its type is not to be asked after that).
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (text == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  std::string_view source(text, static_cast<size_t>(sqlite3_value_bytes(value)));
  // Most stored texts are ASCII without capitals: those are their own fold.
  bool unchanged = true;
  for (unsigned char c : source) {
    if (c >= 0x80 || (c >= 'A' && c <= 'Z')) {
      unchanged = false;
      break;
    }
  }
  if (unchanged && type == SQLITE_TEXT) {
    sqlite3_result_value(context, value);
    return;
  }
  try {
    // One buffer per thread, reused from row to row.
    thread_local std::string folded;
    folded.clear();
    text::append_folded(source, folded);
    sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::exception&) {  // out of memory, in this code or in ICU
    sqlite3_result_error_nomem(context);
  }
}

}  // namespace kir::sql_fold
