// An iTunes library in the binary property-list form ("bplist00"): a trailer, an offset table
// and objects that refer to their members by index.
//
// The objects reachable from the top are checked first in one walk with a stack of its own
// (bounds, references within the table, nesting, containers that hold themselves), allocating
// nothing per object. Then only the objects the answer needs are read: the top dictionary,
// "Tracks", "Playlists" and their members. An object that many references share (the writers
// share equal keys and values) is read once.
#include <cstring>

#include "commands/itunes_answer.hpp"
#include "commands/music_text.hpp"

namespace kir::commands::itunes {

namespace {

constexpr uint8_t kDict = 0xD;

class BinaryLibrary {
 public:
  explicit BinaryLibrary(std::string_view bytes) : bytes_(bytes) {}

  // Reads the trailer and checks every object reachable from the top.
  bool check(std::string& error) {
    if (bytes_.size() < 8 + 32 || bytes_.substr(0, 8) != "bplist00") {
      error = "lista binaria no válida";
      return false;
    }
    trailer_ = bytes_.size() - 32;
    offset_size_ = uint8_t(bytes_[trailer_ + 6]);
    ref_size_ = uint8_t(bytes_[trailer_ + 7]);
    count_ = big_endian(trailer_ + 8, 8);
    top_ = big_endian(trailer_ + 16, 8);
    const uint64_t table = big_endian(trailer_ + 24, 8);
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8 || count_ == 0 ||
        table > trailer_ || count_ > (trailer_ - table) / offset_size_ || top_ >= count_) {
      error = "tabla de la lista binaria no válida";
      return false;
    }
    table_ = size_t(table);
    if (!check_objects()) {
      error = error_;
      return false;
    }
    return true;
  }

  Reading answer() {
    if (type_of(top_) != kDict) return {Reading::Status::not_library, {}};
    uint64_t tracks = kNoObject, playlists = kNoObject;
    const Container top = container(top_);
    for (uint64_t k = 0; k < top.count; ++k) {
      const Key key = key_at(member(top, k));
      if (key == Key::tracks) tracks = member(top, top.count + k);
      if (key == Key::playlists) playlists = member(top, top.count + k);
    }
    // The answer is written as JSON text: a track listed by many playlists is written once and
    // its text copied, and so is a playlist that the file lists many times.
    BoundedAnswer answer;
    if (playlists != kNoObject && is_array(playlists)) {
      read_tracks(tracks);
      constexpr size_t kSkipped = SIZE_MAX;
      std::unordered_map<uint64_t, std::pair<size_t, size_t>> answered;  // object to its text
      const Container list = container(playlists);
      for (uint64_t i = 0; i < list.count; ++i) {
        const uint64_t playlist = member(list, i);
        if (type_of(playlist) != kDict) continue;
        bool fits = true;
        if (auto seen = answered.find(playlist); seen != answered.end()) {
          if (seen->second.first != kSkipped)
            fits = answer.add_again(seen->second.first, seen->second.second);
        } else {
          std::optional<std::string> text;
          if (!playlist_text(playlist, text)) {
            answered[playlist] = {kSkipped, 0};
            continue;
          }
          const size_t at = answer.next_at();
          fits = text && answer.add(*text);
          if (fits) answered[playlist] = {at, text->size()};
        }
        if (!fits) return {Reading::Status::too_large, {}};
      }
    }
    return {Reading::Status::answered, std::move(answer).finish()};
  }

 private:
  static constexpr uint64_t kNoObject = UINT64_MAX;

  // A dictionary (its keys' references, then its values') or an array, already checked.
  struct Container {
    uint64_t count;  // dictionary: its entries; array: its elements
    size_t refs;     // where the references begin
  };

  std::string_view bytes_;
  size_t offset_size_ = 0, ref_size_ = 0, table_ = 0, trailer_ = 0;
  uint64_t count_ = 0, top_ = 0;
  std::string error_;
  TrackTable table_of_tracks_;
  std::vector<uint32_t> track_places_;  // object to its place in the track table
  std::vector<uint8_t> keys_;           // object to its Key, once compared (kUnread before)
  static constexpr uint8_t kUnread = 0xFF;

  uint64_t big_endian(size_t at, size_t size) const {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = (value << 8) | uint8_t(bytes_[at + i]);
    return value;
  }

  bool fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  size_t offset_of(uint64_t index) const {
    return size_t(big_endian(table_ + size_t(index) * offset_size_, offset_size_));
  }

  // The length that follows a marker whose low half is 0xF: an integer object.
  bool length_at(size_t& pos, uint64_t& length) {
    if (pos >= trailer_ || (uint8_t(bytes_[pos]) >> 4) != 0x1) return fail("longitud no válida");
    const size_t width = size_t(1) << (uint8_t(bytes_[pos]) & 0x0F);
    if (width > 8 || pos + 1 + width > trailer_) return fail("longitud no válida");
    length = big_endian(pos + 1, width);
    pos += 1 + width;
    return true;
  }

  // One object of the walk, as its marker says. A container is checked for its bounds and left
  // for the walk to go through its members: answers it through `opened`.
  bool check_object(uint64_t index, Container& opened, bool& is_container) {
    is_container = false;
    const uint64_t at = offset_of(index);
    if (at < 8 || at >= trailer_) return fail("desplazamiento fuera del archivo");
    size_t pos = size_t(at);
    const uint8_t marker = uint8_t(bytes_[pos++]);
    const uint8_t type = marker >> 4, low = marker & 0x0F;
    switch (type) {
      case 0x1: {
        const size_t width = size_t(1) << low;
        if (width > 16 || pos + width > trailer_) return fail("entero no válido");
        return true;
      }
      case 0x2:
      case 0x3: {
        const size_t width = type == 0x3 ? 8 : size_t(1) << low;
        if ((width != 4 && width != 8) || pos + width > trailer_) return fail("número no válido");
        return true;
      }
      case 0x5:
      case 0x6: {
        uint64_t length = low;
        if (low == 0x0F && !length_at(pos, length)) return false;
        const uint64_t size = type == 0x6 ? length * 2 : length;
        if (length > trailer_ || pos + size > trailer_) return fail("texto fuera del archivo");
        return true;
      }
      case 0xA:
      case 0xC:
      case 0xD: {
        uint64_t n = low;
        if (low == 0x0F && !length_at(pos, n)) return false;
        const uint64_t refs = type == kDict ? n * 2 : n;
        if (n > trailer_ || refs > (trailer_ - pos) / ref_size_)
          return fail("contenedor fuera del archivo");
        opened = Container{refs, pos};
        is_container = true;
        return true;
      }
      default:
        return true;  // booleans, data, uids and reserved markers: nothing to check
    }
  }

  // Walks every object reachable from the top, depth first and members in their order, with a
  // stack of its own: the same checks in the same order as reading the objects one by one, each
  // object once however many references share it.
  bool check_objects() {
    enum : uint8_t { kNew, kOpen, kDone };
    std::vector<uint8_t> state(size_t(count_), kNew);
    struct Frame {
      uint64_t index;
      Container members;  // `count` here is every reference, a dictionary's keys and values
      uint64_t next;
    };
    std::vector<Frame> stack;
    // Visits one object at `depth` (the top is at 1).
    auto visit = [&](uint64_t index, size_t depth) {
      if (index >= count_) return fail("referencia fuera de la tabla");
      if (state[size_t(index)] == kDone) return true;
      if (depth > kMaxNesting) return fail(too_deep_text());
      Container members{};
      bool is_container = false;
      if (!check_object(index, members, is_container)) return false;
      if (!is_container) {
        state[size_t(index)] = kDone;
        return true;
      }
      if (state[size_t(index)] == kOpen) return fail("un contenedor se contiene a sí mismo");
      state[size_t(index)] = kOpen;
      stack.push_back(Frame{index, members, 0});
      return true;
    };
    if (!visit(top_, 1)) return false;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next < frame.members.count) {
        const uint64_t ref = member(frame.members, frame.next++);
        if (!visit(ref, stack.size() + 1)) return false;
        continue;
      }
      // A dictionary's keys are strings (which may also stand as values elsewhere).
      if (type_of(frame.index) == kDict) {
        const uint64_t keys = frame.members.count / 2;
        for (uint64_t k = 0; k < keys; ++k) {
          const uint8_t type = type_of(member(frame.members, k));
          if (type != 0x5 && type != 0x6) return fail("clave que no es texto");
        }
      }
      state[size_t(frame.index)] = kDone;
      stack.pop_back();
    }
    return true;
  }

  // What follows holds for checked objects only: those reachable from the top.

  uint64_t member(const Container& c, uint64_t k) const {
    return big_endian(c.refs + size_t(k) * ref_size_, ref_size_);
  }

  uint8_t type_of(uint64_t index) const { return uint8_t(bytes_[offset_of(index)]) >> 4; }

  bool is_array(uint64_t index) const {
    const uint8_t type = type_of(index);
    return type == 0xA || type == 0xC;
  }

  // A checked length never fails.
  uint64_t checked_length(size_t& pos) const {
    const size_t width = size_t(1) << (uint8_t(bytes_[pos]) & 0x0F);
    const uint64_t length = big_endian(pos + 1, width);
    pos += 1 + width;
    return length;
  }

  Container container(uint64_t index) const {
    size_t pos = offset_of(index);
    const uint8_t low = uint8_t(bytes_[pos++]) & 0x0F;
    const uint64_t n = low == 0x0F ? checked_length(pos) : low;
    return Container{n, pos};
  }

  // A string's bytes (ASCII, or UTF-16 big-endian when `utf16`).
  std::string_view raw_text(uint64_t index, bool& utf16) const {
    size_t pos = offset_of(index);
    const uint8_t marker = uint8_t(bytes_[pos++]);
    utf16 = marker >> 4 == 0x6;
    const uint64_t length = (marker & 0x0F) == 0x0F ? checked_length(pos) : marker & 0x0F;
    return bytes_.substr(pos, size_t(utf16 ? length * 2 : length));
  }

  std::optional<std::string> string_of(uint64_t index) const {
    const uint8_t type = type_of(index);
    if (type != 0x5 && type != 0x6) return std::nullopt;
    bool utf16 = false;
    const std::string_view raw = raw_text(index, utf16);
    // The ASCII form holds nothing else when the writer is sound; anything else is made valid
    // UTF-8 rather than passed on broken.
    return utf16 ? utf16_to_utf8(raw, true) : valid_utf8(raw);
  }

  // The key a string object names, compared once per object: the writers share each key's
  // string among all the dictionaries that hold it.
  Key key_at(uint64_t index) {
    if (keys_.empty()) keys_.assign(size_t(count_), kUnread);
    uint8_t& known = keys_[size_t(index)];
    if (known != kUnread) return Key(known);
    bool utf16 = false;
    const std::string_view raw = raw_text(index, utf16);
    Key key = Key::other;
    if (!utf16) {
      key = itunes::key_of(raw);
    } else if (raw.size() <= 64) {
      // Every key read is ASCII: a UTF-16 key names one only when each unit is ASCII.
      char ascii[32];
      const size_t n = raw.size() / 2;
      bool plain = true;
      for (size_t i = 0; i < n && plain; ++i) {
        plain = raw[2 * i] == 0 && uint8_t(raw[2 * i + 1]) < 0x80;
        ascii[i] = raw[2 * i + 1];
      }
      if (plain) key = itunes::key_of(std::string_view(ascii, n));
    }
    known = uint8_t(key);
    return key;
  }

  std::optional<int64_t> integer_of(uint64_t index) const {
    size_t pos = offset_of(index);
    const uint8_t marker = uint8_t(bytes_[pos++]);
    if (marker >> 4 != 0x1) return std::nullopt;
    const size_t width = size_t(1) << (marker & 0x0F);
    if (width == 16) {
      // 128-bit: within range when the high half only extends the sign of the low half.
      const uint64_t high = big_endian(pos, 8);
      const int64_t value = int64_t(big_endian(pos + 8, 8));
      if ((high == 0 && value >= 0) || (high == ~0ull && value < 0)) return value;
      return std::nullopt;
    }
    // Widths below 8 are unsigned; 8 bytes are two's complement.
    return int64_t(big_endian(pos, width));
  }

  bool is_true(uint64_t index) const { return uint8_t(bytes_[offset_of(index)]) == 0x09; }

  std::optional<std::string> date_of(uint64_t index) const {
    const size_t pos = offset_of(index);
    if (uint8_t(bytes_[pos]) >> 4 != 0x3) return std::nullopt;
    const uint64_t bits = big_endian(pos + 1, 8);
    double seconds;
    std::memcpy(&seconds, &bits, 8);
    return date_text(seconds);
  }

  // The records of the "Tracks" dictionary's values that are dictionaries.
  void read_tracks(uint64_t tracks) {
    if (tracks == kNoObject || type_of(tracks) != kDict) return;
    const Container dict = container(tracks);
    table_of_tracks_.reserve(size_t(dict.count));
    track_places_.assign(size_t(count_), TrackTable::kNone);
    for (uint64_t k = 0; k < dict.count; ++k) {
      const uint64_t track = member(dict, dict.count + k);
      if (type_of(track) != kDict) continue;
      uint32_t& place = track_places_[size_t(track)];
      if (place != TrackTable::kNone) {
        table_of_tracks_.enter(place);
      } else {
        place = table_of_tracks_.add(track_text(track_fields(track)));
      }
    }
  }

  TrackFields track_fields(uint64_t track) {
    TrackFields fields;
    const Container dict = container(track);
    for (uint64_t k = 0; k < dict.count; ++k) {
      const Key key = key_at(member(dict, k));
      if (key == Key::other) continue;
      set_track_field(fields, key, Object{*this, member(dict, dict.count + k)});
    }
    return fields;
  }

  // A checked object, as each type a track's field takes.
  struct Object {
    const BinaryLibrary& library;
    uint64_t index;
    std::optional<int64_t> integer() const { return library.integer_of(index); }
    std::optional<std::string> string() const { return library.string_of(index); }
    std::optional<std::string> date() const { return library.date_of(index); }
  };

  // The Track ID of one playlist item (the last of its key).
  std::optional<int64_t> item_id(uint64_t item) {
    std::optional<int64_t> id;
    const Container dict = container(item);
    for (uint64_t k = 0; k < dict.count; ++k) {
      if (key_at(member(dict, k)) == Key::track_id) id = integer_of(member(dict, dict.count + k));
    }
    return id;
  }

  // Reads one playlist: false when it is skipped; otherwise its text, or none when the text
  // would pass the answer's limit.
  bool playlist_text(uint64_t playlist, std::optional<std::string>& text) {
    PlaylistFields fields;
    uint64_t items = kNoObject;
    const Container dict = container(playlist);
    for (uint64_t k = 0; k < dict.count; ++k) {
      const Key key = key_at(member(dict, k));
      if (key == Key::other) continue;
      const uint64_t value = member(dict, dict.count + k);
      if (key == Key::name) fields.name = string_of(value);
      if (key == Key::playlist_items) items = value;
      if (key == Key::distinguished_kind) fields.distinguished = true;
      fields.set_flag(key, is_true(value));
    }
    if (fields.skipped()) return false;
    PlaylistText out(*fields.name);
    if (items != kNoObject && is_array(items)) {
      const Container list = container(items);
      for (uint64_t i = 0; i < list.count; ++i) {
        const uint64_t entry = member(list, i);
        if (type_of(entry) != kDict) continue;
        const std::optional<int64_t> id = item_id(entry);
        if (!id) continue;
        const TrackText* track = table_of_tracks_.find(*id);
        if (track == nullptr) continue;
        if (!out.add(*track)) return true;
      }
    }
    text = std::move(out).finish();
    return true;
  }
};

}  // namespace

Reading read_binary_library(std::string_view bytes) {
  BinaryLibrary library(bytes);
  std::string error;
  if (!library.check(error)) return {Reading::Status::unreadable, error};
  return library.answer();
}

}  // namespace kir::commands::itunes
