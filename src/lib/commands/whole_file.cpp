#include "commands/whole_file.hpp"

#include "commands/path_text.hpp"
#include "core/files.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

int read_whole_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  if (contains_nul(path)) return invalid_argument_code();
  // The file layer reads only regular files, without waiting on a pipe or a device.
  auto file = files::read_whole(path);
  if (!file.ok())
    return file.error.code == files::kNotRegular ? invalid_argument_code() : file.error.code;
  bytes = std::move(*file.value);
  return 0;
}

}  // namespace kir::commands
