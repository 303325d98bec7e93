#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/files.hpp"

namespace kir::commands {

// Writes `content` (UTF-8, no byte-order mark) as the whole content of `path`, creating the file
// or truncating it. The folder must exist.
Outcome write_file_text(const std::string& path, const std::string& content) {
  if (contains_nul(path)) return nul_in_path();
  if (auto error = files::write_all(path, content)) return Outcome::failure(error->text());
  return Outcome::success();
}

}  // namespace kir::commands
