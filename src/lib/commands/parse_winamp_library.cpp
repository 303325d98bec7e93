#include <unordered_map>

#include "commands/commands.hpp"
#include "commands/music_text.hpp"
#include "commands/path_text.hpp"
#include "commands/subfolder_listing.hpp"
#include "commands/whole_file.hpp"
#include "commands/winamp_text.hpp"
#include "core/files.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

// The tracks of one playlist file as JSON text.
std::string playlist_tracks(const std::string& path) {
  ordered_json tracks = ordered_json::array();
  std::string text;
  // A playlist file that is missing, unreadable or not UTF-8 gives its playlist no tracks.
  if (read_whole_file(path, text) != 0 || !is_valid_utf8(text)) return "[]";
  for (WinampTrack& track : parse_m3u(text)) {
    ordered_json record;
    record["name"] = std::move(track.name);
    record["duracion_segundos"] = track.seconds;
    record["ruta_archivo"] = std::move(track.path);
    tracks.push_back(std::move(record));
  }
  return json_text(tracks);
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

  BoundedAnswer answer;
  // Each playlist file is read once, however many entries name it (by any spelling of its path).
  std::unordered_map<std::string, std::string> tracks_of_file;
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
    auto real = files::real_path(path);
    const std::string& key = real.ok() ? *real.value : path;
    auto known = tracks_of_file.find(key);
    if (known == tracks_of_file.end())
      known = tracks_of_file.emplace(key, playlist_tracks(path)).first;
    std::string record =
        "{\"title\":" + json_text(read_xml_attribute(piece, "title").value_or("")) + ",\"tracks\":";
    record += known->second;
    record.push_back('}');
    if (!answer.add(record)) {
      return Outcome::failure(std::string("No se pudo leer playlists.xml: ") +
                              BoundedAnswer::kTooLarge);
    }
  }
  return Outcome::success_raw(std::move(answer).finish());
}

}  // namespace kir::commands
