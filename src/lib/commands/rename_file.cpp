#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/files.hpp"

namespace kir::commands {

// Renames or moves a file or folder, replacing an existing target file (or an empty folder when
// `from` is a folder). The move stays on one file system: across two it fails.
Outcome rename_file(const std::string& from, const std::string& to) {
  if (contains_nul(from) || contains_nul(to)) return nul_in_path();
  if (auto error = files::rename(from, to)) return Outcome::failure(error->text());
  return Outcome::success();
}

}  // namespace kir::commands
