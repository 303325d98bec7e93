// Reads a whole file into memory, for the readers of music libraries and playlists.
#pragma once

#include <string>

namespace kir::commands {

// Reads every byte of the file at `path` into `bytes`. Answers 0, or the system's error number
// of the failure (for system_error_text): a folder in place of the file fails as the system
// says ("Is a directory"), anything else that is not a regular file with invalid_argument_code.
int read_whole_file(const std::string& path, std::string& bytes);

}  // namespace kir::commands
