// Which entry names of an archive may be unpacked: a name is read as a Windows path (both "/" and
// "\" separate components) and must stay inside the target folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kir::commands {

// True when the name holds a NUL, begins with a drive ("C:"), a UNC prefix or a root, or when its
// ".." components climb above the starting folder ("a/../b" is safe, "../b" and "a/../../b" are
// not).
bool is_unsafe_entry_name(std::string_view name);

// True for a folder entry: its name ends with "/" or "\".
bool is_folder_entry_name(std::string_view name);

// The names of the archive's entries exactly as its central directory stores them, byte for byte
// and in directory order: the archive reader hands names over as C strings with every NUL made a
// blank, so a name holding a NUL can be told only here. None when the directory cannot be found
// or walked (ZIP64 records included).
std::optional<std::vector<std::string>> stored_entry_names(const std::string& archive);

}  // namespace kir::commands
