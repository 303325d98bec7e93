#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/files.hpp"

namespace kir::commands {

// Copies the file `src` over `dst` with its permission bits; an existing `dst` is replaced.
Outcome copy_file(const std::string& src, const std::string& dst) {
  if (contains_nul(src) || contains_nul(dst)) return nul_in_path();
  if (auto error = files::copy(src, dst)) return Outcome::failure(error->text());
  return Outcome::success();
}

}  // namespace kir::commands
