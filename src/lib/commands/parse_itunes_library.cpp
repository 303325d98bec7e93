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

using itunes::Reading;

bool is_binary(std::string_view head) {
  return head.substr(0, 6) == "bplist";
}

// The library read whole into memory, in either form.
Reading whole_library(const std::string& path) {
  std::string bytes;
  if (auto failed = read_whole_file(path, bytes)) return {Reading::Status::unreadable, *failed};
  if (is_binary(bytes)) return itunes::read_binary_library(bytes);
  return itunes::read_xml_library(bytes, [](char*, size_t, std::string&) { return int64_t(0); });
}

// The XML form is read as it comes, a piece at a time; the binary form, whose objects refer to
// each other anywhere in the file, is read whole.
Reading library(const std::string& path) {
  files::ReadOnlyFile file(path);
  if (file.error()) {
    // Not a file to read piece by piece (a pipe, a device, or a file of /proc whose size tells
    // nothing): read whole, which refuses the first two and reads the last.
    if (file.error()->code == files::kNotRegular) return whole_library(path);
    return {Reading::Status::unreadable, system_error_text(file.error()->code)};
  }
  if (file.size() > files::kLargestRead) {
    return {Reading::Status::unreadable, files::Error{files::kTooLarge, path}.text()};
  }
  char head[6];
  const int64_t got = file.read_at(0, head, sizeof head);
  if (got < 0) return {Reading::Status::unreadable, system_error_text(errno)};
  const std::string_view first(head, size_t(got));
  if (is_binary(first)) return whole_library(path);
  uint64_t offset = first.size();
  return itunes::read_xml_library(first, [&](char* into, size_t room, std::string& error) {
    const int64_t n = file.read_at(offset, into, room);
    if (n < 0) {
      error = system_error_text(errno);
      return n;
    }
    offset += uint64_t(n);
    // A file that grows past the limit while it is read is refused as one that was larger.
    if (offset > files::kLargestRead) {
      error = files::Error{files::kTooLarge, path}.text();
      return int64_t(-1);
    }
    return n;
  });
}

Outcome read_failure(std::string_view why) {
  std::string text = "No se pudo leer el XML de iTunes: ";
  text += why;
  return Outcome::failure(std::move(text));
}

}  // namespace

// Reads an iTunes library (an XML or binary property list) and answers the user's own
// playlists, each with its tracks.
Outcome parse_itunes_library(const std::string& path) {
  if (contains_nul(path)) return nul_in_path();
  if (!is_absolute_path(path)) return not_absolute(path);
  Reading reading = library(path);
  switch (reading.status) {
    case Reading::Status::unreadable:
      return read_failure(reading.text);
    case Reading::Status::not_library:
      return Outcome::failure("El archivo no es una biblioteca de iTunes válida");
    case Reading::Status::too_large:
      return read_failure(BoundedAnswer::kTooLarge);
    case Reading::Status::answered:
      break;
  }
  return Outcome::success_raw(std::move(reading.text));
}

}  // namespace kir::commands
