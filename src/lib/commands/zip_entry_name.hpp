// Which entry names of an archive may be unpacked: a name is read as a Windows path (both "/" and
// "\" separate components) and must stay inside the target folder.
#pragma once

#include <string_view>

namespace kir::commands {

// True when the name holds a NUL, begins with a drive ("C:"), a UNC prefix or a root, or when its
// ".." components climb above the starting folder ("a/../b" is safe, "../b" and "a/../../b" are
// not).
bool is_unsafe_entry_name(std::string_view name);

// True for a folder entry: its name ends with "/" or "\".
bool is_folder_entry_name(std::string_view name);

}  // namespace kir::commands
