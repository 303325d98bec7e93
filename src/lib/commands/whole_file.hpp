// Reads a whole file into memory, for the readers of music libraries and playlists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/files.hpp"

namespace kir::commands {

// Reads every byte of the file at `path` into `bytes`. Answers nothing, or the failure's text:
// the system's for its own failures (a folder in place of the file fails as the system says, "Is
// a directory"), the system's invalid-argument text for anything else that is not a regular
// file, and the file layer's for a file larger than `limit`.
std::optional<std::string> read_whole_file(const std::string& path, std::string& bytes,
                                           uint64_t limit = files::kLargestRead);

}  // namespace kir::commands
