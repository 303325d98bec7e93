#include "commands/itunes_answer.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "commands/itunes_location.hpp"
#include "commands/music_text.hpp"
#include "commands/utc_date.hpp"
#include "core/utf8.hpp"

namespace kir::commands::itunes {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, where property-list dates count from.
constexpr double kPlistEpoch = 978307200;

constexpr std::pair<std::string_view, Key> kKeys[] = {
    {"Tracks", Key::tracks},
    {"Playlists", Key::playlists},
    {"Track ID", Key::track_id},
    {"Name", Key::name},
    {"Artist", Key::artist},
    {"Album", Key::album},
    {"Total Time", Key::total_time},
    {"Location", Key::location},
    {"Date Added", Key::date_added},
    {"Playlist Items", Key::playlist_items},
    {"Distinguished Kind", Key::distinguished_kind},
    {"Master", Key::master},
    {"Folder", Key::folder},
    {"Music", Key::music},
    {"Movies", Key::movies},
    {"Podcasts", Key::podcasts},
    {"Audiobooks", Key::audiobooks},
    {"Books", Key::books},
    {"Purchased Music", Key::purchased_music},
    {"TV Shows", Key::tv_shows},
};

ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// The year in the first four characters of a date text, when they read as a number.
std::optional<int> year_of(const std::optional<std::string>& date) {
  if (!date || date->size() < 4) return std::nullopt;
  std::string head = date->substr(0, 4);
  char* end = nullptr;
  long year = std::strtol(head.c_str(), &end, 10);
  if (end != head.c_str() + 4) return std::nullopt;
  return int(year);
}

}  // namespace

Key key_of(std::string_view text) {
  // Most keys of a library are none of these: their length alone tells most of them apart.
  if (text.size() < 4 || text.size() > 18) return Key::other;
  for (const auto& [name, key] : kKeys) {
    if (name == text) return key;
  }
  return Key::other;
}

std::optional<std::string> date_text(double plist_seconds) {
  const double unix_seconds = std::floor(plist_seconds) + kPlistEpoch;
  // Only dates after 0001-01-01T00:00:00Z and before the year 10000 have such a text (a date
  // that is no number has none).
  if (!(unix_seconds > -62135596800.0 && unix_seconds < 253402300800.0)) return std::nullopt;
  return utc_date_text(int64_t(unix_seconds));
}

namespace {

// Appends `text` as a JSON string the way json_text writes valid UTF-8: the characters as they
// are, but for the quote, the backslash and the control characters.
void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (uint8_t(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(uint8_t(c)));
          out += escaped;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void append_member(std::string& out, std::string_view key, const std::optional<std::string>& text) {
  out += key;
  if (text) {
    append_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace

TrackText track_text(const TrackFields& fields) {
  std::optional<std::string> location;
  if (fields.location) location = itunes_location_to_path(*fields.location);
  const std::optional<int64_t>& total = fields.total_time;
  const auto valid = [](const std::optional<std::string>& text) {
    return !text || is_valid_utf8(*text);
  };
  // Tens of thousands of records are written by hand; text that is not valid UTF-8 (which no
  // reader gives) goes through the JSON library, which replaces its broken bytes.
  if (valid(fields.name) && valid(fields.artist) && valid(fields.album) && valid(location)) {
    std::string json;
    json.reserve(128 + (location ? location->size() : 0));
    append_member(json, "{\"name\":", fields.name.value_or(""));
    append_member(json, ",\"artist\":", fields.artist);
    append_member(json, ",\"album\":", fields.album);
    json += ",\"total_time_ms\":";
    // iTunes writes no negative length; one would be no length at all.
    json += total && *total >= 0 ? std::to_string(uint64_t(*total)) : "null";
    append_member(json, ",\"location\":", location);
    append_member(json, ",\"date_added\":", fields.date_added);
    json += '}';
    return TrackText{fields.id, std::move(json), year_of(fields.date_added)};
  }
  ordered_json record;
  record["name"] = fields.name.value_or("");
  record["artist"] = optional_text(fields.artist);
  record["album"] = optional_text(fields.album);
  record["total_time_ms"] = total && *total >= 0 ? ordered_json(uint64_t(*total)) : nullptr;
  record["location"] = optional_text(location);
  record["date_added"] = optional_text(fields.date_added);
  return TrackText{fields.id, json_text(record), year_of(fields.date_added)};
}

uint32_t TrackTable::add(TrackText text) {
  texts_.push_back(std::move(text));
  const uint32_t place = uint32_t(texts_.size() - 1);
  enter(place);
  return place;
}

void TrackTable::enter(uint32_t place) {
  const TrackText& text = texts_[place];
  if (text.id) places_[*text.id] = place;
}

const TrackText* TrackTable::find(int64_t id) const {
  auto found = places_.find(id);
  return found == places_.end() ? nullptr : &texts_[found->second];
}

void TrackTable::clear() {
  texts_.clear();
  places_.clear();
}

bool PlaylistFields::set_flag(Key key, bool is_true) {
  if (key < Key::master) return false;
  flags[size_t(key) - size_t(Key::master)] = is_true;
  return true;
}

bool PlaylistFields::skipped() const {
  if (distinguished) return true;
  for (bool flag : flags) {
    if (flag) return true;
  }
  return !name || is_blank(*name);
}

PlaylistText::PlaylistText(const std::string& name)
    : head_("{\"nombre\":" + json_text(ordered_json(name))) {}

bool PlaylistText::add(const TrackText& track) {
  if (track.year && (!proxy_year_ || *track.year > *proxy_year_)) proxy_year_ = track.year;
  if (tracks_.size() + track.json.size() + 64 > BoundedAnswer::kMaxReaderAnswer) return false;
  if (!tracks_.empty()) tracks_.push_back(',');
  tracks_ += track.json;
  return true;
}

std::string PlaylistText::finish() && {
  std::string text = std::move(head_);
  const std::string year = proxy_year_ ? std::to_string(*proxy_year_) : "null";
  text.reserve(text.size() + year.size() + tracks_.size() + 32);
  text += ",\"proxy_year\":";
  text += year;
  text += ",\"tracks\":[";
  text += tracks_;
  text += "]}";
  return text;
}

std::string too_deep_text() {
  return "la lista anida más de " + std::to_string(kMaxNesting) + " niveles";
}

}  // namespace kir::commands::itunes
