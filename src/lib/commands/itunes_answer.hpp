// What the two readers of an iTunes library (its XML and its binary property-list form) share:
// the keys they look for, the record of a track, the table of tracks by Track ID, the rule that
// skips a built-in playlist and the bounded JSON text of the answer.
//
// Each reader builds no tree of the file's values: it keeps only what the answer needs, each
// track's record and each playlist's name, flags and item Track IDs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kir::commands::itunes {

// The keys read from the library. A dictionary's key that is none of these is `other`; each
// kind of dictionary uses only its own keys.
enum class Key : uint8_t {
  other,
  tracks,
  playlists,
  track_id,
  name,
  artist,
  album,
  total_time,
  location,
  date_added,
  playlist_items,
  distinguished_kind,
  // The flags that skip a playlist when they are the boolean true, in this order.
  master,
  folder,
  music,
  movies,
  podcasts,
  audiobooks,
  books,
  purchased_music,
  tv_shows,
};
inline constexpr size_t kFlagCount = size_t(Key::tv_shows) - size_t(Key::master) + 1;

// The key named by `text` (compared exactly, case as written).
Key key_of(std::string_view text);

// A property-list date (seconds since 2001-01-01T00:00:00Z) as "YYYY-MM-DDTHH:MM:SSZ"; none when
// it is no number or falls outside the years 1 to 9999.
std::optional<std::string> date_text(double plist_seconds);

// The values of one track dictionary that its record takes; each the last of its key, and none
// when that is missing or of another type.
struct TrackFields {
  std::optional<int64_t> id;
  std::optional<std::string> name, artist, album, location, date_added;
  std::optional<int64_t> total_time;
};

// One track's record, written once as JSON text, and the year its date begins with.
struct TrackText {
  std::optional<int64_t> id;
  std::string json;
  std::optional<int> year;
};

TrackText track_text(const TrackFields& fields);

// Sets the field of a track that `key` names (a later entry of a key replaces an earlier one) from
// the value under it: `value.integer()`, `value.string()` and `value.date()` read it as each type
// a field takes, none when it is of another type. A key of no track field changes nothing.
template <class Value>
void set_track_field(TrackFields& fields, Key key, Value&& value) {
  switch (key) {
    case Key::track_id:
      fields.id = value.integer();
      break;
    case Key::name:
      fields.name = value.string();
      break;
    case Key::artist:
      fields.artist = value.string();
      break;
    case Key::album:
      fields.album = value.string();
      break;
    case Key::total_time:
      fields.total_time = value.integer();
      break;
    case Key::location:
      fields.location = value.string();
      break;
    case Key::date_added:
      fields.date_added = value.date();
      break;
    default:
      break;
  }
}

// The tracks read so far, and the place of each Track ID's latest one.
class TrackTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Keeps the record and enters it under its Track ID (a later one replaces an earlier); answers
  // its place.
  uint32_t add(TrackText text);
  // Enters again the record at `place` (a track listed once more) under its Track ID.
  void enter(uint32_t place);
  const TrackText* find(int64_t id) const;
  void reserve(size_t count) { places_.reserve(count); }
  void clear();

 private:
  std::vector<TrackText> texts_;
  std::unordered_map<int64_t, uint32_t> places_;
};

// The keys of one playlist dictionary that decide whether it is answered; each the last of its
// key.
struct PlaylistFields {
  std::optional<std::string> name;
  std::array<bool, kFlagCount> flags{};  // each flag key: its value is the boolean true
  bool distinguished = false;            // "Distinguished Kind" is present

  // Notes the value of a flag key; false when `key` is none.
  bool set_flag(Key key, bool is_true);
  // The master list, a folder, a built-in list, or a playlist without a usable name.
  bool skipped() const;
};

// The JSON text of one answered playlist, its tracks' records added one by one.
class PlaylistText {
 public:
  explicit PlaylistText(const std::string& name);
  // Appends the track: false when the text would pass the answer's limit.
  bool add(const TrackText& track);
  std::string finish() &&;

 private:
  std::string head_;
  std::string tracks_;
  std::optional<int> proxy_year_;
};

// What a reader gives: the answer's JSON text, or why there is none (with the property-list
// reader's error text when the file could not be read).
struct Reading {
  enum class Status { answered, unreadable, not_library, too_large };
  Status status = Status::answered;
  std::string text;
};

// The next bytes of a file into `into` (at most `room`): how many, 0 at its end, or -1 with the
// reason in `error`.
using ReadPiece = std::function<int64_t(char* into, size_t room, std::string& error)>;

// The XML form is read piece by piece as it comes, `first` (the bytes already read) before the
// rest; the binary form needs its whole file.
Reading read_xml_library(std::string_view first, const ReadPiece& rest);
Reading read_binary_library(std::string_view bytes);

// Files nest at most this deep; deeper ones are refused before the stack could be exhausted.
inline constexpr size_t kMaxNesting = 512;
std::string too_deep_text();

}  // namespace kir::commands::itunes
