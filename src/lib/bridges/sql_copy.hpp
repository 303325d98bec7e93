// A consistent copy of an open database, made by SQLite itself (its online backup), so that the
// live file is never opened with plain file calls (which would drop the process's locks on it).
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

namespace kir {

// Copies the database `source` ("main") to the file `target`: the copy is written under a
// temporary name beside the target, flushed to the disk and renamed over the target, so that
// the target is the old file or the whole copy, never part of one. The copy holds every change
// committed before it began, whatever other connections write meanwhile. Answers the failure.
std::optional<std::string> copy_database(sqlite3* source, const std::string& target);

}  // namespace kir
