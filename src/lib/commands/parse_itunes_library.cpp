#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_map>

#include "commands/commands.hpp"
#include "commands/itunes_location.hpp"
#include "commands/music_text.hpp"
#include "commands/path_text.hpp"
#include "commands/plist_depth.hpp"
#include "commands/whole_file.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

constexpr const char* kReadFailure = "No se pudo leer el XML de iTunes: ";

// Seconds between 1970-01-01 and 2001-01-01, where property-list dates count from.
constexpr int64_t kPlistEpoch = 978307200;

plist_t item(plist_t dict, const char* key) {
  return plist_dict_get_item(dict, key);
}

bool is(plist_t node, plist_type type) {
  return node != nullptr && plist_get_node_type(node) == type;
}

std::optional<std::string> string_of(plist_t node) {
  if (!is(node, PLIST_STRING)) return std::nullopt;
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  return std::string(text ? text : "", size_t(length));
}

// The list's integers are 64-bit; the reader hands them over as their two's-complement bits.
std::optional<int64_t> integer_of(plist_t node) {
  if (!is(node, PLIST_UINT)) return std::nullopt;
  uint64_t value = 0;
  plist_get_uint_val(node, &value);
  return int64_t(value);
}

bool is_true(plist_t node) {
  if (!is(node, PLIST_BOOLEAN)) return false;
  uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

// A date as "YYYY-MM-DDTHH:MM:SSZ" in UTC.
std::optional<std::string> date_of(plist_t node) {
  if (!is(node, PLIST_DATE)) return std::nullopt;
  int32_t seconds = 0, micros = 0;
  plist_get_date_val(node, &seconds, &micros);
  time_t unix_time = time_t(int64_t(seconds) + kPlistEpoch - (micros < 0 ? 1 : 0));
  std::tm utc{};
  if (gmtime_r(&unix_time, &utc) == nullptr) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return std::string(text);
}

ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

ordered_json track_record(plist_t track) {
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

std::unordered_map<int64_t, ordered_json> track_table(plist_t root) {
  std::unordered_map<int64_t, ordered_json> table;
  plist_t tracks = item(root, "Tracks");
  if (!is(tracks, PLIST_DICT)) return table;
  table.reserve(plist_dict_get_size(tracks));
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(tracks, &iter);
  for (;;) {
    char* key = nullptr;
    plist_t track = nullptr;
    plist_dict_next_item(tracks, iter, &key, &track);
    std::free(key);
    if (track == nullptr) break;
    if (!is(track, PLIST_DICT)) continue;
    std::optional<int64_t> id = integer_of(item(track, "Track ID"));
    if (!id) continue;
    table[*id] = track_record(track);
  }
  std::free(iter);
  return table;
}

bool skipped_playlist(plist_t playlist) {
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
std::optional<int> year_of(const ordered_json& date) {
  if (!date.is_string()) return std::nullopt;
  const std::string& text = date.get_ref<const std::string&>();
  if (text.size() < 4) return std::nullopt;
  std::string head = text.substr(0, 4);
  char* end = nullptr;
  long year = std::strtol(head.c_str(), &end, 10);
  if (end != head.c_str() + 4) return std::nullopt;
  return int(year);
}

ordered_json playlist_record(plist_t playlist,
                             const std::unordered_map<int64_t, ordered_json>& table) {
  ordered_json tracks = ordered_json::array();
  std::optional<int> proxy_year;
  plist_t items = item(playlist, "Playlist Items");
  if (is(items, PLIST_ARRAY)) {
    const uint32_t count = plist_array_get_size(items);
    for (uint32_t i = 0; i < count; ++i) {
      plist_t entry = plist_array_get_item(items, i);
      if (!is(entry, PLIST_DICT)) continue;
      std::optional<int64_t> id = integer_of(item(entry, "Track ID"));
      if (!id) continue;
      auto found = table.find(*id);
      if (found == table.end()) continue;
      if (std::optional<int> year = year_of(found->second["date_added"])) {
        if (!proxy_year || *year > *proxy_year) proxy_year = year;
      }
      tracks.push_back(found->second);
    }
  }
  ordered_json record;
  record["nombre"] = *string_of(item(playlist, "Name"));
  record["proxy_year"] = proxy_year ? ordered_json(*proxy_year) : nullptr;
  record["tracks"] = std::move(tracks);
  return record;
}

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
  // Far deeper than any library, and shallow enough for the parser's recursion.
  constexpr size_t kMaxNesting = 512;
  if (!plist_nesting_within(bytes, kMaxNesting)) {
    return Outcome::failure(std::string(kReadFailure) + "la lista anida más de " +
                            std::to_string(kMaxNesting) + " niveles");
  }
  plist_t parsed = nullptr;
  plist_from_memory(bytes.data(), uint32_t(bytes.size()), &parsed);
  std::unique_ptr<void, void (*)(plist_t)> root(parsed, plist_free);
  bytes.clear();
  bytes.shrink_to_fit();
  if (!root) {
    return Outcome::failure(std::string(kReadFailure) +
                            "no es una lista de propiedades XML o binaria válida");
  }
  if (!is(root.get(), PLIST_DICT)) {
    return Outcome::failure("El archivo no es una biblioteca de iTunes válida");
  }

  const auto table = track_table(root.get());
  ordered_json answer = ordered_json::array();
  plist_t playlists = item(root.get(), "Playlists");
  if (!is(playlists, PLIST_ARRAY)) return Outcome::success(std::move(answer));
  const uint32_t count = plist_array_get_size(playlists);
  for (uint32_t i = 0; i < count; ++i) {
    plist_t playlist = plist_array_get_item(playlists, i);
    if (!is(playlist, PLIST_DICT) || skipped_playlist(playlist)) continue;
    answer.push_back(playlist_record(playlist, table));
  }
  return Outcome::success(std::move(answer));
}

}  // namespace kir::commands
