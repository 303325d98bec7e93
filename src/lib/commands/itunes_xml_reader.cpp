// An iTunes library in the XML property-list form, read in one pass with expat (which loads no
// external entity and, from 2.4.0 on, guards against entity expansion; with an older expat, no
// entity may be declared at all).
//
// Every element is checked as it passes (the list's structure, each integer, real and date), but
// only what the answer needs is kept: each track's record as soon as its dictionary ends, and each
// playlist's name and item Track IDs. The playlists are joined to the tracks once the whole file
// has been read, since a library may list them before its tracks.
#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "commands/itunes_answer.hpp"
#include "commands/music_text.hpp"

namespace kir::commands::itunes {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

enum class Kind : uint8_t { dict, array, key, string, integer, real, boolean, date, data };

// What an open container is to the library: the top dictionary, "Tracks" and one track in it,
// "Playlists", one playlist, its "Playlist Items" and one item. Anything else is only checked.
enum class Role : uint8_t { other, top, tracks, track, playlists, playlist, items, item };

struct Frame {
  Role role;
  bool dict;
  uint32_t entries = 0;  // values placed (a dictionary's keys among them)
  Key key = Key::other;  // dictionary: the key of the value that comes next
};

// A playlist that is answered: its name and the Track IDs of its items.
struct Playlist {
  std::string name;
  std::vector<int64_t> ids;
};

struct Reader {
  explicit Reader(XML_Parser p) : parser(p) {}

  XML_Parser parser;
  std::vector<Frame> stack;
  bool have_root = false;
  bool root_is_dict = false;
  std::string error;

  // The leaf element being read (key, string, integer, real, date, data or boolean).
  bool capturing = false;
  bool keep_text = false;
  Kind leaf = Kind::data;
  std::string text;
  // The leaf's value, once read.
  bool flag = false;  // boolean: its value; integer: within the signed 64-bit range
  int64_t integer = 0;
  double number = 0;  // date: seconds since 2001-01-01 00:00:00 UTC

  // What the answer needs.
  TrackTable tracks;
  std::vector<Playlist> playlists;
  bool have_playlists = false;  // the top's last "Playlists" is an array
  TrackFields track;
  PlaylistFields playlist;
  std::vector<int64_t> ids;  // the open playlist's items
  std::optional<int64_t> item;

  void fail(const std::string& why) {
    if (error.empty()) error = why;
    XML_StopParser(parser, XML_FALSE);
  }

  // The role of a container that opens here.
  Role role_of_new(bool dict) const {
    if (stack.empty()) return have_root ? Role::other : Role::top;
    const Frame& parent = stack.back();
    // Only in a value's place; anything else fails when the container ends.
    if (parent.dict && parent.entries % 2 == 0) return Role::other;
    switch (parent.role) {
      case Role::top:
        if (dict && parent.key == Key::tracks) return Role::tracks;
        if (!dict && parent.key == Key::playlists) return Role::playlists;
        return Role::other;
      case Role::tracks:
        return dict ? Role::track : Role::other;
      case Role::playlists:
        return dict ? Role::playlist : Role::other;
      case Role::playlist:
        return !dict && parent.key == Key::playlist_items ? Role::items : Role::other;
      case Role::items:
        return dict ? Role::item : Role::other;
      default:
        return Role::other;
    }
  }

  void open(bool dict) {
    if (stack.size() >= kMaxNesting) return fail(too_deep_text());
    const Role role = role_of_new(dict);
    switch (role) {
      case Role::tracks:
        tracks.clear();
        break;
      case Role::track:
        track = TrackFields{};
        break;
      case Role::playlists:
        playlists.clear();
        break;
      case Role::playlist:
        playlist = PlaylistFields{};
        ids.clear();
        break;
      case Role::items:
        ids.clear();
        break;
      case Role::item:
        item.reset();
        break;
      default:
        break;
    }
    stack.push_back(Frame{role, dict});
  }

  void close() {
    const Frame frame = stack.back();
    stack.pop_back();
    if (frame.dict && frame.entries % 2 != 0) return fail("diccionario mal formado");
    switch (frame.role) {
      case Role::track:
        tracks.add(track_text(track));
        break;
      case Role::item:
        if (item) ids.push_back(*item);
        break;
      case Role::playlist:
        if (!playlist.skipped()) playlists.push_back(Playlist{*playlist.name, std::move(ids)});
        ids.clear();
        break;
      default:
        break;
    }
    place(frame.dict ? Kind::dict : Kind::array, frame.role);
  }

  // A value (or a key) that ends here, in its container: `role` is the role it had itself.
  void place(Kind kind, Role role = Role::other) {
    if (stack.empty()) {
      if (have_root) return fail("más de un valor en la raíz");
      have_root = true;
      root_is_dict = kind == Kind::dict;
      return;
    }
    Frame& parent = stack.back();
    const bool is_key = kind == Kind::key;
    if (parent.dict && is_key != (parent.entries % 2 == 0)) return fail("diccionario mal formado");
    if (!parent.dict && is_key) return fail("clave fuera de un diccionario");
    ++parent.entries;
    if (is_key) {
      parent.key = key_of(text);
      return;
    }
    if (parent.dict) take(parent, kind, role);
  }

  std::optional<int64_t> integer_value(Kind kind) const {
    return kind == Kind::integer && flag ? std::optional<int64_t>(integer) : std::nullopt;
  }
  std::optional<std::string> string_value(Kind kind) {
    return kind == Kind::string ? std::optional<std::string>(std::move(text)) : std::nullopt;
  }

  // The leaf value just read, as each type a track's field takes.
  struct Leaf {
    Reader& reader;
    Kind kind;
    std::optional<int64_t> integer() const { return reader.integer_value(kind); }
    std::optional<std::string> string() const { return reader.string_value(kind); }
    std::optional<std::string> date() const {
      return kind == Kind::date ? date_text(reader.number) : std::nullopt;
    }
  };

  // A dictionary's value under its key, for the dictionaries the answer reads.
  void take(const Frame& parent, Kind kind, Role role) {
    const Key key = parent.key;
    switch (parent.role) {
      case Role::top:
        // The last of each key counts.
        if (key == Key::tracks && role != Role::tracks) tracks.clear();
        if (key == Key::playlists) {
          have_playlists = role == Role::playlists;
          if (!have_playlists) playlists.clear();
        }
        break;
      case Role::track:
        set_track_field(track, key, Leaf{*this, kind});
        break;
      case Role::playlist:
        if (key == Key::name) playlist.name = string_value(kind);
        if (key == Key::playlist_items && role != Role::items) ids.clear();
        if (key == Key::distinguished_kind) playlist.distinguished = true;
        playlist.set_flag(key, kind == Kind::boolean && flag);
        break;
      case Role::item:
        if (key == Key::track_id) item = integer_value(kind);
        break;
      default:
        break;
    }
  }

  // Whether a string's characters are needed: those under the keys that the answer reads.
  bool wants_string() const {
    if (stack.empty()) return false;
    const Frame& parent = stack.back();
    if (parent.role == Role::playlist) return parent.key == Key::name;
    if (parent.role != Role::track) return false;
    const Key key = parent.key;
    return key == Key::name || key == Key::artist || key == Key::album || key == Key::location;
  }

  void start(const char* name) {
    if (!error.empty()) return;
    if (capturing) return fail(std::string("elemento inesperado: ") + name);
    if (std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) {
      return open(name[0] == 'd');
    }
    if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
      flag = name[0] == 't';
      place(Kind::boolean);
      leaf = Kind::boolean;
      capturing = true;  // nothing may stand inside
      keep_text = false;
      return;
    }
    static constexpr std::pair<const char*, Kind> leaves[] = {
        {"key", Kind::key},   {"string", Kind::string}, {"integer", Kind::integer},
        {"real", Kind::real}, {"date", Kind::date},     {"data", Kind::data}};
    for (const auto& [leaf_name, kind] : leaves) {
      if (std::strcmp(name, leaf_name) == 0) {
        leaf = kind;
        capturing = true;
        keep_text = kind == Kind::string ? wants_string() : kind != Kind::data;
        text.clear();
        return;
      }
    }
    if (std::strcmp(name, "plist") == 0 && stack.empty() && !have_root) return;
    fail(std::string("elemento desconocido: ") + name);
  }

  void end(const char* name) {
    if (!error.empty()) return;
    if (capturing) {
      capturing = false;
      if (leaf != Kind::boolean) finish_leaf();
      return;
    }
    if ((std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) && !stack.empty()) {
      close();
    }
  }

  void finish_leaf() {
    switch (leaf) {
      case Kind::integer: {
        const char* begin = text.c_str();
        while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
        const bool hex = std::strncmp(begin, "0x", 2) == 0 || std::strncmp(begin, "-0x", 3) == 0;
        char* stop = nullptr;
        errno = 0;
        integer = std::strtoll(begin, &stop, hex ? 16 : 10);
        if (stop == begin) return fail("entero no válido: " + text);
        flag = errno != ERANGE;
        break;
      }
      case Kind::real: {
        char* stop = nullptr;
        std::strtod(text.c_str(), &stop);
        if (stop == text.c_str()) return fail("número no válido: " + text);
        break;
      }
      case Kind::date: {
        long long y;
        unsigned mo, d, h, mi, s;
        if (std::sscanf(text.c_str(), " %lld-%u-%uT%u:%u:%uZ", &y, &mo, &d, &h, &mi, &s) != 6 ||
            mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
          return fail("fecha no válida: " + text);
        }
        const int64_t unix_seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
        number = double(unix_seconds - 978307200);
        break;
      }
      default:
        break;  // key and string: their text; data: its bytes are not needed
    }
    place(leaf);
  }

  Reading answer() {
    if (!root_is_dict) return {Reading::Status::not_library, {}};
    BoundedAnswer out;
    if (have_playlists) {
      // The answer's size first, so that its text is written without being copied as it grows.
      size_t size = 0;
      for (const Playlist& list : playlists) {
        size += list.name.size() + 64;
        for (int64_t id : list.ids) {
          if (const TrackText* found = tracks.find(id)) size += found->json.size() + 1;
        }
      }
      if (size <= BoundedAnswer::kMaxReaderAnswer) out.reserve(size);
      for (const Playlist& list : playlists) {
        PlaylistText text(list.name);
        for (int64_t id : list.ids) {
          const TrackText* found = tracks.find(id);
          if (found != nullptr && !text.add(*found)) return {Reading::Status::too_large, {}};
        }
        if (!out.add(std::move(text).finish())) return {Reading::Status::too_large, {}};
      }
    }
    return {Reading::Status::answered, std::move(out).finish()};
  }
};

}  // namespace

Reading read_xml_library(std::string_view first, const ReadPiece& rest) {
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                 XML_ParserFree);
  if (!parser) return {Reading::Status::unreadable, "sin memoria para el lector XML"};
  Reader reader(parser.get());
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char**) {
        static_cast<Reader*>(data)->start(name);
      },
      [](void* data, const XML_Char* name) { static_cast<Reader*>(data)->end(name); });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
    Reader* r = static_cast<Reader*>(data);
    if (r->keep_text && r->capturing) r->text.append(s, size_t(length));
  });
#if XML_MAJOR_VERSION * 10000 + XML_MINOR_VERSION * 100 + XML_MICRO_VERSION < 20400
  // An expat before 2.4.0 expands entities without bound, so a few lines of declarations could
  // take all memory. No iTunes library declares an entity: with such an expat a declaration ends
  // the reading.
  XML_SetEntityDeclHandler(
      parser.get(), [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<Reader*>(data)->fail("la lista declara entidades, que este lector no expande");
      });
#endif

  // Each piece is read straight into the parser's own buffer: the file is never held whole.
  constexpr size_t kPiece = 1 << 20;
  bool ok = true;
  std::string read_error;
  for (size_t used = 0; ok;) {
    void* buffer = XML_GetBuffer(parser.get(), int(kPiece));
    if (buffer == nullptr) return {Reading::Status::unreadable, "sin memoria para el lector XML"};
    int64_t n;
    if (used < first.size()) {
      n = int64_t(std::min(kPiece, first.size() - used));
      std::memcpy(buffer, first.data() + used, size_t(n));
      used += size_t(n);
    } else {
      n = rest(static_cast<char*>(buffer), kPiece, read_error);
      if (n < 0) return {Reading::Status::unreadable, read_error};
    }
    ok = XML_ParseBuffer(parser.get(), int(n), n == 0) == XML_STATUS_OK;
    if (n == 0) break;
  }
  if (!ok || !reader.error.empty()) {
    return {Reading::Status::unreadable,
            !reader.error.empty()
                ? reader.error
                : std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " (línea " +
                      std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")"};
  }
  if (!reader.have_root) return {Reading::Status::unreadable, "la lista no tiene ningún valor"};
  return reader.answer();
}

}  // namespace kir::commands::itunes
