#include <array>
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

// One track's record, written once as JSON text, and the year its date begins with.
struct TrackText {
  std::optional<int64_t> id;
  std::string json;
  std::optional<int> year;
};

constexpr uint32_t kNone = UINT32_MAX;

// The keys read from each kind of dictionary, in the order of their places in a KeyValues.
constexpr std::array<std::string_view, 7> kTrackKeys = {
    "Track ID", "Name", "Artist", "Album", "Total Time", "Location", "Date Added"};
enum TrackKey { kTrackId, kName, kArtist, kAlbum, kTotalTime, kLocation, kDateAdded };
constexpr std::array<std::string_view, 12> kPlaylistKeys = {
    "Name",   "Playlist Items", "Master",     "Folder", "Distinguished Kind", "Music",
    "Movies", "Podcasts",       "Audiobooks", "Books",  "Purchased Music",    "TV Shows"};
enum PlaylistKey { kPlaylistName, kItems, kMaster, kFolder, kDistinguished, kFirstKind };
constexpr std::array<std::string_view, 1> kItemKeys = {"Track ID"};

// Reads the values of one library tree. Each dictionary's keys are read in one pass, and a
// dictionary that the file lists many times (the binary form shares one object among all its
// references) is read once: what it gave is kept by its node.
struct Library {
  const PlistTree& tree;
  std::vector<uint32_t> track_of_node;  // node to its place in `tracks`
  std::vector<TrackText> tracks;
  std::vector<uint32_t> item_of_node;  // node to its place in `item_ids`
  std::vector<std::optional<int64_t>> item_ids;

  explicit Library(const PlistTree& t) : tree(t) {}

  // For each key, the value of its last entry in the dictionary (kNone when it has none).
  template <size_t N>
  std::array<uint32_t, N> values_of(uint32_t dict,
                                    const std::array<std::string_view, N>& keys) const {
    std::array<uint32_t, N> found;
    found.fill(kNone);
    const PlistNode& d = tree.node(dict);
    for (uint32_t i = 0; i < d.count; ++i) {
      const std::string_view key = tree.text_of(tree.node(tree.children[d.first + 2 * i]));
      for (size_t k = 0; k < N; ++k) {
        if (key == keys[k]) {
          found[k] = tree.children[d.first + 2 * i + 1];
          break;
        }
      }
    }
    return found;
  }

  const PlistNode* node_at(uint32_t index) const {
    return index == kNone ? nullptr : &tree.node(index);
  }

  std::optional<std::string> string_of(uint32_t index) const {
    const PlistNode* node = node_at(index);
    if (node == nullptr || node->kind != PlistKind::string) return std::nullopt;
    return std::string(tree.text_of(*node));
  }

  std::optional<int64_t> integer_of(uint32_t index) const {
    const PlistNode* node = node_at(index);
    if (node == nullptr || node->kind != PlistKind::integer || !node->flag) return std::nullopt;
    return node->integer;
  }

  bool is_true(uint32_t index) const {
    const PlistNode* node = node_at(index);
    return node != nullptr && node->kind == PlistKind::boolean && node->flag;
  }

  // A date as "YYYY-MM-DDTHH:MM:SSZ" in UTC.
  std::optional<std::string> date_of(uint32_t index) const {
    const PlistNode* node = node_at(index);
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

  // The record of the track dictionary `track`, made once however often it is listed.
  const TrackText& track_text(uint32_t track) {
    if (track_of_node.empty()) track_of_node.assign(tree.nodes.size(), kNone);
    if (track_of_node[track] != kNone) return tracks[track_of_node[track]];
    const auto v = values_of(track, kTrackKeys);
    ordered_json record;
    record["name"] = string_of(v[kName]).value_or("");
    record["artist"] = optional_text(string_of(v[kArtist]));
    record["album"] = optional_text(string_of(v[kAlbum]));
    // iTunes writes no negative length; one would be no length at all.
    std::optional<int64_t> total = integer_of(v[kTotalTime]);
    record["total_time_ms"] = total && *total >= 0 ? ordered_json(uint64_t(*total)) : nullptr;
    std::optional<std::string> location = string_of(v[kLocation]);
    record["location"] = location ? ordered_json(itunes_location_to_path(*location)) : nullptr;
    record["date_added"] = optional_text(date_of(v[kDateAdded]));
    track_of_node[track] = uint32_t(tracks.size());
    tracks.push_back(
        TrackText{integer_of(v[kTrackId]), json_text(record), year_of(record["date_added"])});
    return tracks.back();
  }

  // Track ID to the track's place in `tracks`.
  std::unordered_map<int64_t, uint32_t> track_table(uint32_t tracks_dict) {
    std::unordered_map<int64_t, uint32_t> table;
    if (tracks_dict == kNone || tree.node(tracks_dict).kind != PlistKind::dict) return table;
    table.reserve(tree.node(tracks_dict).count);
    for (uint32_t track : tree.values(tracks_dict)) {
      if (tree.node(track).kind != PlistKind::dict) continue;
      const TrackText& text = track_text(track);
      if (text.id) table[*text.id] = track_of_node[track];
    }
    return table;
  }

  // The Track ID of one playlist item, read once per item dictionary.
  std::optional<int64_t> item_id(uint32_t item) {
    if (item_of_node.empty()) item_of_node.assign(tree.nodes.size(), kNone);
    if (item_of_node[item] == kNone) {
      item_of_node[item] = uint32_t(item_ids.size());
      item_ids.push_back(integer_of(values_of(item, kItemKeys)[0]));
    }
    return item_ids[item_of_node[item]];
  }

  bool skipped_playlist(const std::array<uint32_t, kPlaylistKeys.size()>& v) const {
    if (is_true(v[kMaster]) || is_true(v[kFolder])) return true;
    if (v[kDistinguished] != kNone) return true;
    for (size_t kind = kFirstKind; kind < kPlaylistKeys.size(); ++kind) {
      if (is_true(v[kind])) return true;
    }
    std::optional<std::string> name = string_of(v[kPlaylistName]);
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

  // One playlist as JSON text: its tracks are the table's texts, copied as they stand. None when
  // the text would pass the answer's limit.
  std::optional<std::string> playlist_text(const std::array<uint32_t, kPlaylistKeys.size()>& v,
                                           const std::unordered_map<int64_t, uint32_t>& table) {
    std::string text = "{\"nombre\":" + json_text(*string_of(v[kPlaylistName]));
    std::string tracks_text;
    std::optional<int> proxy_year;
    const uint32_t items = v[kItems];
    if (items != kNone && tree.node(items).kind == PlistKind::array) {
      const PlistNode& list = tree.node(items);
      for (uint32_t i = 0; i < list.count; ++i) {
        const uint32_t entry = tree.children[list.first + i];
        if (tree.node(entry).kind != PlistKind::dict) continue;
        std::optional<int64_t> id = item_id(entry);
        if (!id) continue;
        auto found = table.find(*id);
        if (found == table.end()) continue;
        const TrackText& track = tracks[found->second];
        if (track.year && (!proxy_year || *track.year > *proxy_year)) proxy_year = track.year;
        if (tracks_text.size() + track.json.size() + 64 > BoundedAnswer::kMaxReaderAnswer) {
          return std::nullopt;
        }
        if (!tracks_text.empty()) tracks_text.push_back(',');
        tracks_text += track.json;
      }
    }
    text += ",\"proxy_year\":" + (proxy_year ? std::to_string(*proxy_year) : "null");
    text += ",\"tracks\":[" + tracks_text + "]}";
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

  Library library{tree};
  const auto top =
      library.values_of(tree.root, std::array<std::string_view, 2>{"Tracks", "Playlists"});
  // The answer is written as JSON text: a track listed by many playlists is written once and
  // its text copied, and so is a playlist that the file lists many times.
  BoundedAnswer answer;
  const uint32_t playlists = top[1];
  if (playlists != kNone && tree.node(playlists).kind == PlistKind::array) {
    const auto table = library.track_table(top[0]);
    constexpr size_t kSkipped = SIZE_MAX;
    std::unordered_map<uint32_t, std::pair<size_t, size_t>> answered;  // node to its text
    const PlistNode& list = tree.node(playlists);
    for (uint32_t i = 0; i < list.count; ++i) {
      const uint32_t playlist = tree.children[list.first + i];
      if (tree.node(playlist).kind != PlistKind::dict) continue;
      bool fits = true;
      if (auto seen = answered.find(playlist); seen != answered.end()) {
        if (seen->second.first != kSkipped)
          fits = answer.add_again(seen->second.first, seen->second.second);
      } else {
        const auto v = library.values_of(playlist, kPlaylistKeys);
        if (library.skipped_playlist(v)) {
          answered[playlist] = {kSkipped, 0};
          continue;
        }
        std::optional<std::string> text = library.playlist_text(v, table);
        const size_t at = answer.next_at();
        fits = text && answer.add(*text);
        if (fits) answered[playlist] = {at, text->size()};
      }
      if (!fits) return Outcome::failure(std::string(kReadFailure) + BoundedAnswer::kTooLarge);
    }
  }
  return Outcome::success_raw(std::move(answer).finish());
}

}  // namespace kir::commands
