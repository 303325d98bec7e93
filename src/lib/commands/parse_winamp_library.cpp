#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "commands/subfolder_listing.hpp"
#include "commands/whole_file.hpp"
#include "commands/winamp_text.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

ordered_json playlist_tracks(const std::string& path) {
  ordered_json tracks = ordered_json::array();
  std::string text;
  // A playlist file that is missing, unreadable or not UTF-8 gives its playlist no tracks.
  if (read_whole_file(path, text) != 0 || !is_valid_utf8(text)) return tracks;
  for (WinampTrack& track : parse_m3u(text)) {
    ordered_json record;
    record["name"] = std::move(track.name);
    record["duracion_segundos"] = track.seconds;
    record["ruta_archivo"] = std::move(track.path);
    tracks.push_back(std::move(record));
  }
  return tracks;
}

}  // namespace

// Reads the playlists of a Winamp media-library folder: the index "playlists.xml" and each
// playlist file it names.
Outcome parse_winamp_library(const std::string& ml_folder_path) {
  if (contains_nul(ml_folder_path)) return nul_in_path();
  if (!is_absolute_path(ml_folder_path)) return not_absolute(ml_folder_path);
  std::string bytes;
  if (int error = read_whole_file(join_path(ml_folder_path, "playlists.xml"), bytes); error != 0) {
    return Outcome::failure("No se pudo leer playlists.xml: " + system_error_text(error));
  }
  const std::string index = decode_utf16le(bytes);

  ordered_json answer = ordered_json::array();
  std::string_view rest = index;
  // Every piece of text after a "<" that begins with "playlist " is one playlist's tag.
  for (size_t open = rest.find('<'); open != std::string_view::npos;) {
    size_t next = rest.find('<', open + 1);
    std::string_view piece = rest.substr(
        open + 1, next == std::string_view::npos ? std::string_view::npos : next - open - 1);
    open = next;
    if (piece.substr(0, 9) != "playlist ") continue;
    std::optional<std::string> filename = read_xml_attribute(piece, "filename");
    if (!filename) continue;
    // A file name that is itself an absolute path stands alone.
    const std::string path =
        is_absolute_path(*filename) ? *filename : join_path(ml_folder_path, *filename);
    ordered_json record;
    record["title"] = read_xml_attribute(piece, "title").value_or("");
    record["tracks"] = playlist_tracks(path);
    answer.push_back(std::move(record));
  }
  return Outcome::success(std::move(answer));
}

}  // namespace kir::commands
