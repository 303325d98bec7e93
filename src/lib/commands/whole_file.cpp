#include "commands/whole_file.hpp"

#include "commands/path_text.hpp"
#include "core/files.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

std::optional<std::string> read_whole_file(const std::string& path, std::string& bytes,
                                           uint64_t limit) {
  bytes.clear();
  if (contains_nul(path)) return system_error_text(invalid_argument_code());
  // The file layer reads only regular files, without waiting on a pipe or a device.
  auto file = files::read_whole(path, limit);
  if (!file.ok()) {
    if (file.error.code == files::kNotRegular) return system_error_text(invalid_argument_code());
    return file.error.text();
  }
  bytes = std::move(*file.value);
  return std::nullopt;
}

}  // namespace kir::commands
