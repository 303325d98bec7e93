// A check of how deeply a property list nests its arrays and dictionaries, made before the
// list is handed to libplist: libplist walks (and frees) its trees recursively, so a file that
// nests tens of thousands of levels would overflow the stack and end the process.
#pragma once

#include <cstddef>
#include <string_view>

namespace kir::commands {

// True when the XML or binary property list in `bytes` nests no deeper than `limit` levels
// (and, for the binary form, holds no container that contains itself). Malformed parts the
// check cannot follow are left for the parser to refuse.
bool plist_nesting_within(std::string_view bytes, size_t limit);

}  // namespace kir::commands
