// Reads a whole file into memory, for the readers of music libraries and playlists.
#pragma once

#include <string>

namespace kir::commands {

// Reads every byte of the file at `path` into `bytes`. Answers 0, or the errno of the failure
// (a folder in place of the file fails with EISDIR, anything else that is not a regular
// file with EINVAL).
int read_whole_file(const std::string& path, std::string& bytes);

}  // namespace kir::commands
