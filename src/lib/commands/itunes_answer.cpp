#include "commands/itunes_answer.hpp"

#include <cmath>
#include <cstdlib>

#include "commands/itunes_location.hpp"
#include "commands/music_text.hpp"
#include "commands/utc_date.hpp"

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

TrackText track_text(const TrackFields& fields) {
  ordered_json record;
  record["name"] = fields.name.value_or("");
  record["artist"] = optional_text(fields.artist);
  record["album"] = optional_text(fields.album);
  // iTunes writes no negative length; one would be no length at all.
  const std::optional<int64_t>& total = fields.total_time;
  record["total_time_ms"] = total && *total >= 0 ? ordered_json(uint64_t(*total)) : nullptr;
  record["location"] =
      fields.location ? ordered_json(itunes_location_to_path(*fields.location)) : nullptr;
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
