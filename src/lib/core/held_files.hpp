// The database files that this process holds open through SQLite. On POSIX systems, closing any
// descriptor of a file drops every lock the process holds on it, SQLite's own locks included, so
// no plain file operation may open, replace or remove such a file or the files SQLite keeps
// beside it ("-wal", "-shm", "-journal"): the file layer asks here first and refuses. Copies of
// a held database go through SQLite (the SQL bridge's copy operation).
#pragma once

#include <string>

namespace kir::held_files {

// Marks the database file at `path` as held (once per open connection) and lets go of it.
void hold(const std::string& path);
void release(const std::string& path);

// Whether `path` names a held database or one of its side files, following links, also when it
// does not exist yet. With `inside` a folder that holds one counts as well.
bool touches_held(const std::string& path, bool inside = false);

}  // namespace kir::held_files
