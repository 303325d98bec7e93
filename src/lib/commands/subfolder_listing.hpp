// Turns the entries of a folder listing into the subfolder records that list_subdirs answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/files.hpp"
#include "core/outcome.hpp"
#include "core/utf8.hpp"  // is_valid_utf8, for the readers of folders and names

namespace kir::commands {

using files::ListingStep;

// How many failed reads in a row end a listing: a listing that fails on every further request
// (a network folder that went away) is not asked again without end.
inline constexpr int kListingFailuresInARow = 3;

// Reads the listing with `next` until its end and answers one record {nombre, ruta} per entry
// that is a folder (links followed, as `is_folder` tells of a name in the listed folder), whose
// name is valid UTF-8 and does not begin with ".". A failed read is skipped; once the reads
// keep failing, the answer is that failure's system error text.
Outcome gather_subfolders(std::string_view path,
                          const std::function<bool(const std::string&)>& is_folder,
                          const std::function<ListingStep()>& next);

}  // namespace kir::commands
