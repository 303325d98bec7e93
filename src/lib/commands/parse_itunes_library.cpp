#include <cerrno>

#include "commands/commands.hpp"
#include "commands/itunes_answer.hpp"
#include "commands/music_text.hpp"
#include "commands/path_text.hpp"
#include "commands/whole_file.hpp"
#include "core/files.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

constexpr const char* kReadFailure = "No se pudo leer el XML de iTunes: ";

// The error number of a file-layer failure, as read_whole_file answers it.
int file_error_code(const files::Error& error) {
  return error.code == files::kNotRegular ? invalid_argument_code() : error.code;
}

}  // namespace

// Reads an iTunes library (an XML or binary property list) and answers the user's own
// playlists, each with its tracks.
Outcome parse_itunes_library(const std::string& path) {
  if (contains_nul(path)) return nul_in_path();
  if (!is_absolute_path(path)) return not_absolute(path);
  using itunes::Reading;
  Reading reading;
  {
    // The XML form is read as it comes, a piece at a time; the binary form, whose objects refer
    // to each other anywhere in the file, is read whole.
    files::ReadOnlyFile file(path);
    if (file.error()) {
      return Outcome::failure(kReadFailure + system_error_text(file_error_code(*file.error())));
    }
    if (file.size() > files::kLargestRead) {
      return Outcome::failure(kReadFailure + system_error_text(files::kTooLarge));
    }
    char head[6];
    int64_t got = file.read_at(0, head, sizeof head);
    if (got < 0) return Outcome::failure(kReadFailure + system_error_text(errno));
    const std::string_view first(head, size_t(got));
    if (first == "bplist") {
      std::string bytes;
      if (int error = read_whole_file(path, bytes); error != 0) {
        return Outcome::failure(kReadFailure + system_error_text(error));
      }
      reading = itunes::read_binary_library(bytes);
    } else {
      uint64_t offset = first.size();
      reading = itunes::read_xml_library(first, [&](char* into, size_t room, std::string& error) {
        const int64_t n = file.read_at(offset, into, room);
        if (n < 0) {
          error = system_error_text(errno);
          return n;
        }
        offset += uint64_t(n);
        // A file that grows past the limit while it is read is refused as one that was larger.
        if (offset > files::kLargestRead) {
          error = system_error_text(files::kTooLarge);
          return int64_t(-1);
        }
        return n;
      });
    }
  }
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
