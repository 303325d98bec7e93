// Parsing JSON text that comes from outside the host (the page's messages, store files) without
// letting its shape hurt the host: nesting is bounded while parsing, before any value is built or
// copied (copying, comparing and writing a value recurse once per level), parsing takes time in
// proportion to the text whatever its shape (many members in one object, many objects in one
// array), and every failure of the JSON reader, a number too large for a double included, becomes
// an answer, never a throw. Memory that runs out is the caller's to catch (std::bad_alloc).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kir {

// Arrays and objects nested deeper than this are refused.
inline constexpr size_t kMaxJsonNesting = 256;

struct JsonParse {
  enum class Problem { none, syntax, too_deep } problem = Problem::none;
  json value;          // the value; null for a problem
  std::string detail;  // the reader's description of a syntax problem
};

// Parses `text`. Nesting counts every array and object from the outermost, which is level 1.
JsonParse parse_json_bounded(std::string_view text, size_t max_nesting = kMaxJsonNesting);

// True when `value` nests arrays and objects deeper than `max_nesting` levels (a scalar is level
// 0, an empty array level 1). Walks without recursion, so any value may be asked about.
bool nested_deeper_than(const json& value, size_t max_nesting);

// Replaces, in `text`, every lone UTF-16 surrogate escape in its strings ("\ud800" not followed by
// a low surrogate, a low one without a high one before it) by "\ufffd", so that the reader takes
// the text with U+FFFD in its place rather than refusing all of it. Pairs stay as they are. Done in
// place: both escapes are six characters long.
void mend_lone_surrogates(std::string& text);

}  // namespace kir
