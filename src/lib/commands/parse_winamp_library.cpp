#include <unordered_map>
#include <vector>

#include "commands/commands.hpp"
#include "commands/music_text.hpp"
#include "commands/path_text.hpp"
#include "commands/whole_file.hpp"
#include "commands/winamp_text.hpp"
#include "core/files.hpp"
#include "core/utf8.hpp"

namespace kir::commands {

namespace {

constexpr std::string_view kTitleKey = "{\"title\":";
constexpr std::string_view kTracksKey = ",\"tracks\":";

// The tracks of one playlist file as JSON text, or none once the text passes `budget` bytes.
std::optional<std::string> playlist_tracks(const std::string& path, size_t budget) {
  std::string text;
  // A playlist file that is missing, unreadable or not UTF-8 gives its playlist no tracks.
  if (read_whole_file(path, text) || !is_valid_utf8(text)) return "[]";
  std::string tracks = "[";
  for (const WinampTrack& track : parse_m3u(text)) {
    if (tracks.size() > 1) tracks.push_back(',');
    tracks += "{\"name\":";
    tracks += json_text(track.name);
    tracks += ",\"duracion_segundos\":";
    tracks += std::to_string(track.seconds);
    tracks += ",\"ruta_archivo\":";
    tracks += json_text(track.path);
    tracks.push_back('}');
    if (tracks.size() > budget) return std::nullopt;
  }
  tracks.push_back(']');
  return tracks;
}

// One playlist file's tracks, read once however many entries name it, and how many entries that
// are not yet written still use them.
struct PlaylistFile {
  std::string tracks;
  size_t uses = 0;
};

// One entry of the index: its title as JSON text and the file whose tracks it takes.
struct Entry {
  std::string title;
  PlaylistFile* file;
};

}  // namespace

// Reads the playlists of a Winamp media-library folder: the index "playlists.xml" and each
// playlist file it names. The answer's size is counted before it is built, so that an index
// naming a large playlist over and over is refused before it takes memory, and the answer is
// then written into room made once.
Outcome parse_winamp_library(const std::string& ml_folder_path) {
  if (contains_nul(ml_folder_path)) return nul_in_path();
  if (!is_absolute_path(ml_folder_path)) return not_absolute(ml_folder_path);
  std::string bytes;
  if (auto failed = read_whole_file(join_path(ml_folder_path, "playlists.xml"), bytes)) {
    return Outcome::failure("No se pudo leer playlists.xml: " + *failed);
  }
  const std::string index = decode_utf16le(bytes);
  const Outcome too_large =
      Outcome::failure(std::string("No se pudo leer playlists.xml: ") + BoundedAnswer::kTooLarge);

  // Keyed by the file's real path, so that every spelling of one path reads it once.
  std::unordered_map<std::string, PlaylistFile> playlist_files;
  std::vector<Entry> entries;
  size_t answer_size = 2;  // the brackets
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
    Entry entry{json_text(read_xml_attribute(piece, "title").value_or("")), nullptr};
    answer_size +=
        (entries.empty() ? 0 : 1) + kTitleKey.size() + entry.title.size() + kTracksKey.size() + 1;
    if (answer_size > BoundedAnswer::kMaxReaderAnswer) return too_large;
    auto known = playlist_files.find(key);
    if (known == playlist_files.end()) {
      std::optional<std::string> tracks =
          playlist_tracks(path, BoundedAnswer::kMaxReaderAnswer - answer_size);
      if (!tracks) return too_large;
      known = playlist_files.emplace(key, PlaylistFile{std::move(*tracks), 0}).first;
    }
    answer_size += known->second.tracks.size();
    if (answer_size > BoundedAnswer::kMaxReaderAnswer) return too_large;
    ++known->second.uses;
    entry.file = &known->second;
    entries.push_back(std::move(entry));
  }

  std::string answer;
  answer.reserve(answer_size);
  answer.push_back('[');
  for (Entry& entry : entries) {
    if (answer.size() > 1) answer.push_back(',');
    answer += kTitleKey;
    answer += entry.title;
    answer += kTracksKey;
    answer += entry.file->tracks;
    answer.push_back('}');
    // A file's tracks are let go once their last entry is written: the answer's memory and theirs
    // are never both whole.
    if (--entry.file->uses == 0) std::string().swap(entry.file->tracks);
  }
  answer.push_back(']');
  return Outcome::success_raw(std::move(answer));
}

}  // namespace kir::commands
