#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "commands/commands.hpp"
#include "commands/itunes_location.hpp"
#include "commands/music_text.hpp"
#include "commands/path_text.hpp"
#include "commands/plist_tree.hpp"
#include "commands/utc_date.hpp"
#include "commands/whole_file.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

constexpr const char* kReadFailure = "No se pudo leer el XML de iTunes: ";

// Seconds between 1970-01-01 and 2001-01-01, where property-list dates count from.
constexpr double kPlistEpoch = 978307200;

// A value as JSON text; text that is not valid UTF-8 has its broken bytes replaced.
std::string json_text(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// One track's record, written once as JSON text, and the year its date begins with.
struct TrackText {
  std::string json;
  std::optional<int> year;
};

// Reads the values of one library tree.
struct Library {
  const PlistTree& tree;

  const PlistNode* item(uint32_t dict, std::string_view key) const {
    std::optional<uint32_t> found = tree.find(dict, key);
    return found ? &tree.node(*found) : nullptr;
  }

  std::optional<std::string> string_of(const PlistNode* node) const {
    if (node == nullptr || node->kind != PlistKind::string) return std::nullopt;
    return std::string(tree.text_of(*node));
  }

  static std::optional<int64_t> integer_of(const PlistNode* node) {
    if (node == nullptr || node->kind != PlistKind::integer || !node->flag) return std::nullopt;
    return node->integer;
  }

  static bool is_true(const PlistNode* node) {
    return node != nullptr && node->kind == PlistKind::boolean && node->flag;
  }

  // A date as "YYYY-MM-DDTHH:MM:SSZ" in UTC.
  static std::optional<std::string> date_of(const PlistNode* node) {
    if (node == nullptr || node->kind != PlistKind::date) return std::nullopt;
    const double unix_seconds = std::floor(node->number) + kPlistEpoch;
    // Only dates after 0001-01-01T00:00:00Z and before the year 10000 have such a text (a date
    // that is no number has none).
    if (!(unix_seconds > -62135596800.0 && unix_seconds < 253402300800.0)) return std::nullopt;
    return utc_date_text(int64_t(unix_seconds));
  }

  static ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
  }

  ordered_json track_record(uint32_t track) const {
    ordered_json record;
    record["name"] = string_of(item(track, "Name")).value_or("");
    record["artist"] = optional_text(string_of(item(track, "Artist")));
    record["album"] = optional_text(string_of(item(track, "Album")));
    // iTunes writes no negative length; one would be no length at all.
    std::optional<int64_t> total = integer_of(item(track, "Total Time"));
    record["total_time_ms"] = total && *total >= 0 ? ordered_json(uint64_t(*total)) : nullptr;
    std::optional<std::string> location = string_of(item(track, "Location"));
    record["location"] = location ? ordered_json(itunes_location_to_path(*location)) : nullptr;
    record["date_added"] = optional_text(date_of(item(track, "Date Added")));
    return record;
  }

  std::unordered_map<int64_t, TrackText> track_table() const {
    std::unordered_map<int64_t, TrackText> table;
    std::optional<uint32_t> tracks = tree.find(tree.root, "Tracks");
    if (!tracks || tree.node(*tracks).kind != PlistKind::dict) return table;
    table.reserve(tree.node(*tracks).count);
    for (uint32_t track : tree.values(*tracks)) {
      if (tree.node(track).kind != PlistKind::dict) continue;
      std::optional<int64_t> id = integer_of(item(track, "Track ID"));
      if (!id) continue;
      ordered_json record = track_record(track);
      table[*id] = TrackText{json_text(record), year_of(record["date_added"])};
    }
    return table;
  }

  bool skipped_playlist(uint32_t playlist) const {
    if (is_true(item(playlist, "Master")) || is_true(item(playlist, "Folder"))) return true;
    if (item(playlist, "Distinguished Kind") != nullptr) return true;
    for (const char* kind :
         {"Music", "Movies", "Podcasts", "Audiobooks", "Books", "Purchased Music", "TV Shows"}) {
      if (is_true(item(playlist, kind))) return true;
    }
    std::optional<std::string> name = string_of(item(playlist, "Name"));
    return !name || is_blank(*name);
  }

  // The year in the first four characters of a date text, when they read as a number.
  static std::optional<int> year_of(const ordered_json& date) {
    if (!date.is_string()) return std::nullopt;
    const std::string& text = date.get_ref<const std::string&>();
    if (text.size() < 4) return std::nullopt;
    std::string head = text.substr(0, 4);
    char* end = nullptr;
    long year = std::strtol(head.c_str(), &end, 10);
    if (end != head.c_str() + 4) return std::nullopt;
    return int(year);
  }

  // One playlist as JSON text: its tracks are the table's texts, copied as they stand.
  std::string playlist_text(uint32_t playlist,
                            const std::unordered_map<int64_t, TrackText>& table) const {
    std::string tracks;
    std::optional<int> proxy_year;
    std::optional<uint32_t> items = tree.find(playlist, "Playlist Items");
    if (items && tree.node(*items).kind == PlistKind::array) {
      for (uint32_t entry : tree.values(*items)) {
        if (tree.node(entry).kind != PlistKind::dict) continue;
        std::optional<int64_t> id = integer_of(item(entry, "Track ID"));
        if (!id) continue;
        auto found = table.find(*id);
        if (found == table.end()) continue;
        const TrackText& track = found->second;
        if (track.year && (!proxy_year || *track.year > *proxy_year)) proxy_year = track.year;
        if (!tracks.empty()) tracks.push_back(',');
        tracks += track.json;
      }
    }
    std::string text = "{\"nombre\":" + json_text(*string_of(item(playlist, "Name")));
    text += ",\"proxy_year\":" + (proxy_year ? std::to_string(*proxy_year) : "null");
    text += ",\"tracks\":[" + tracks + "]}";
    return text;
  }
};

}  // namespace

// Reads an iTunes library (an XML or binary property list) and answers the user's own
// playlists, each with its tracks.
Outcome parse_itunes_library(const std::string& path) {
  if (contains_nul(path)) return nul_in_path();
  if (!is_absolute_path(path)) return not_absolute(path);
  PlistTree tree;
  {
    std::string bytes;
    if (int error = read_whole_file(path, bytes); error != 0) {
      return Outcome::failure(kReadFailure + system_error_text(error));
    }
    if (bytes.size() > UINT32_MAX) {
      return Outcome::failure(std::string(kReadFailure) + "el archivo es demasiado grande");
    }
    std::string error;
    if (!read_plist(bytes, tree, error)) return Outcome::failure(kReadFailure + error);
  }
  if (tree.node(tree.root).kind != PlistKind::dict) {
    return Outcome::failure("El archivo no es una biblioteca de iTunes válida");
  }

  const Library library{tree};
  // The answer is written as JSON text: a track listed by many playlists is written once and
  // its text copied, rather than its record built again for every listing.
  std::string answer = "[";
  std::optional<uint32_t> playlists = tree.find(tree.root, "Playlists");
  if (playlists && tree.node(*playlists).kind == PlistKind::array) {
    const auto table = library.track_table();
    for (uint32_t playlist : tree.values(*playlists)) {
      if (tree.node(playlist).kind != PlistKind::dict || library.skipped_playlist(playlist)) {
        continue;
      }
      if (answer.size() > 1) answer.push_back(',');
      answer += library.playlist_text(playlist, table);
    }
  }
  answer.push_back(']');
  return Outcome::success_raw(std::move(answer));
}

}  // namespace kir::commands
