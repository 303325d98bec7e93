#include "commands/commands.hpp"
#include "commands/itunes_answer.hpp"
#include "commands/music_text.hpp"
#include "commands/path_text.hpp"
#include "commands/whole_file.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

constexpr const char* kReadFailure = "No se pudo leer el XML de iTunes: ";

}  // namespace

// Reads an iTunes library (an XML or binary property list) and answers the user's own
// playlists, each with its tracks.
Outcome parse_itunes_library(const std::string& path) {
  if (contains_nul(path)) return nul_in_path();
  if (!is_absolute_path(path)) return not_absolute(path);
  std::string bytes;
  if (int error = read_whole_file(path, bytes); error != 0) {
    return Outcome::failure(kReadFailure + system_error_text(error));
  }
  if (bytes.size() > UINT32_MAX) {
    return Outcome::failure(std::string(kReadFailure) + "el archivo es demasiado grande");
  }
  using itunes::Reading;
  Reading reading = std::string_view(bytes).substr(0, 6) == "bplist"
                        ? itunes::read_binary_library(bytes)
                        : itunes::read_xml_library(bytes);
  switch (reading.status) {
    case Reading::Status::unreadable:
      return Outcome::failure(kReadFailure + reading.text);
    case Reading::Status::not_library:
      return Outcome::failure("El archivo no es una biblioteca de iTunes válida");
    case Reading::Status::too_large:
      return Outcome::failure(std::string(kReadFailure) + BoundedAnswer::kTooLarge);
    case Reading::Status::answered:
      break;
  }
  return Outcome::success_raw(std::move(reading.text));
}

}  // namespace kir::commands
