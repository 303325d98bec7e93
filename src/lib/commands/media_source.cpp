#include <cstdio>
#include <string>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/files.hpp"

namespace kir::commands {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string file_url(const std::string& path) {
  std::string url = "file://";
  // A Windows path ("C:\Música\a.mp3") becomes "file:///C:/M%C3%BAsica/a.mp3".
  if (path.size() >= 2 && path[1] == ':') url += '/';
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    const bool drive_colon = i == 1 && c == ':' && url.size() == 9;
    if (c == '/' || c == '\\') {
      url += '/';
    } else if (unreserved(c) || drive_colon) {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

// Opens the song as a play would read it, so that a file that cannot be read fails here with the
// text a read of it gives. A regular file below a folder the user picked is answered with the
// address the media element reads it from where it lies; any other file readable here with null
// (the page then plays it from a copy of its bytes).
Outcome media_source(const std::string& path, const Grants& grants) {
  if (contains_nul(path)) return nul_in_path();
  files::ReadOnlyFile file(path);
  if (file.error()) return Outcome::failure(file.error()->text());
  ordered_json answer = {{"url", nullptr}, {"size", file.size()}};
  files::Result<std::string> real = files::real_path(path);
  std::string media_file;
  if (real.ok() && grants.allows_media(*real.value)) {
    media_file = *real.value;
    answer["url"] = file_url(media_file);
  }
  Outcome outcome = Outcome::success(std::move(answer));
  outcome.media_file = std::move(media_file);
  return outcome;
}

}  // namespace kir::commands
