// Turns the entries of a folder listing into the subfolder records that list_subdirs answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/outcome.hpp"

namespace kir::commands {

// One request to a folder listing: the next entry, the end of the listing, or a failed read.
struct ListingStep {
  enum class Kind { entry, end, failure };
  Kind kind = Kind::end;
  std::string name;           // the entry's name (Kind::entry)
  bool known_folder = false;  // the listing already says the entry is a folder, not a link
  int error = 0;              // the errno of a failed read (Kind::failure)
};

// How many failed reads in a row end a listing: a listing that fails on every further request
// (a network folder that went away) is not asked again without end.
inline constexpr int kListingFailuresInARow = 3;

// Reads the listing with `next` until its end and answers one record {nombre, ruta} per entry
// that is a folder (links followed, checked relative to the open folder `folder_fd`), whose
// name is valid UTF-8 and does not begin with ".". A failed read is skipped; once the reads
// keep failing, the answer is that failure's system error text.
Outcome gather_subfolders(std::string_view path, int folder_fd,
                          const std::function<ListingStep()>& next);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace kir::commands
