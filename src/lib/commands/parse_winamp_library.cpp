#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/commands.hpp"
#include "commands/m3u_tracks.hpp"
#include "commands/music_text.hpp"
#include "commands/path_text.hpp"
#include "commands/whole_file.hpp"
#include "commands/winamp_text.hpp"
#include "core/files.hpp"

namespace kir::commands {

namespace {

// The largest index read: "playlists.xml" holds one short tag per playlist (about 300 bytes in
// UTF-16), so 64 MiB is far beyond any real library; read whole and decoded, it takes at most
// 160 MB, and 96 MB beside the answer.
constexpr uint64_t kLargestIndex = uint64_t(64) << 20;

// Where a playlist file's tracks stand in the answer, to be copied for another entry naming it.
struct Written {
  size_t at;
  size_t length;
};

// The tracks of the small playlist files, kept from the count to the writing of the answer so
// that each is read once: files of at most kKeptFile bytes (whose tracks take at most about 28
// times that), up to kKeptBytes in all. Larger files are read again for the writing.
constexpr uint64_t kKeptFile = uint64_t(64) << 10;
constexpr size_t kKeptBytes = size_t(32) << 20;
struct KeptTracks {
  std::unordered_map<std::string, std::string> tracks;
  size_t bytes = 0;
};

// Appends the tracks of the playlist file at `path` (known by `key`) to `out`; false once the
// output would pass its limit. While counting (`keep` set), a small file's tracks are kept; while
// writing, kept tracks are taken instead of the file.
bool append_tracks(const std::string& path, const std::string& key, TracksOutput& out,
                   KeptTracks& kept, bool keep, std::vector<char>& block) {
  if (!keep) {
    if (auto known = kept.tracks.find(key); known != kept.tracks.end()) {
      return out.put(known->second);
    }
  }
  const files::ReadOnlyFile file(path);
  if (keep && (file.error() || file.size() <= kKeptFile) && out.size() <= out.limit()) {
    std::string tracks;
    TracksOutput small(&tracks, 0, out.limit() - out.size());
    if (append_m3u_tracks(file, small, block) == M3uTracks::too_large) return false;
    if (!out.put(tracks)) return false;
    if (kept.bytes + tracks.size() <= kKeptBytes) {
      kept.bytes += tracks.size();
      kept.tracks.emplace(key, std::move(tracks));
    }
    return true;
  }
  return append_m3u_tracks(file, out, block) != M3uTracks::too_large;
}

// Writes (or, with a counting output, only counts) the whole answer from the decoded index:
// false once it would pass the output's limit. Each playlist file is read once per pass (a small
// one once in all), keyed by its real path so that every spelling of one path reads it once; an
// entry naming it again copies its tracks from where they stand.
bool write_answer(const std::string& ml_folder_path, std::string_view index, TracksOutput& out,
                  KeptTracks& kept, bool keep) {
  std::unordered_map<std::string, Written> written;
  std::vector<char> block;
  if (!out.put("[")) return false;
  bool first = true;
  // Every piece of text after a "<" that begins with "playlist " is one playlist's tag.
  for (size_t open = index.find('<'); open != std::string_view::npos;) {
    size_t next = index.find('<', open + 1);
    std::string_view piece = index.substr(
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

    std::string head = first ? "{\"title\":" : ",{\"title\":";
    head += json_text(read_xml_attribute(piece, "title").value_or(""));
    head += ",\"tracks\":";
    first = false;
    if (!out.put(head)) return false;
    if (contains_nul(path)) {
      // A name holding a NUL names no file (the system would read the text before it as one):
      // the playlist has no tracks.
      if (!out.put("[]")) return false;
    } else if (auto known = written.find(key); known != written.end()) {
      if (!out.put_again(known->second.at, known->second.length)) return false;
    } else {
      const size_t at = out.size();
      if (!append_tracks(path, key, out, kept, keep, block)) return false;
      written.emplace(key, Written{at, out.size() - at});
    }
    if (!out.put("}")) return false;
  }
  return out.put("]");
}

}  // namespace

// Reads the playlists of a Winamp media-library folder: the index "playlists.xml" and each
// playlist file it names. The answer is counted before it is written: a first pass reads the
// playlist files in blocks and only adds up what their tracks would take, so that an answer past
// the readers' limit is refused before it takes memory; the second writes it into room made once
// for its exact size (small files' tracks kept from the first, larger files read again). Either
// pass refuses a playlist file larger than what is left of the limit before reading it. The
// memory taken is the index, one block, the kept tracks (at most 32 MiB) and the answer, whatever
// the files hold.
Outcome parse_winamp_library(const std::string& ml_folder_path) {
  if (contains_nul(ml_folder_path)) return nul_in_path();
  if (!is_absolute_path(ml_folder_path)) return not_absolute(ml_folder_path);
  const std::string index_path = join_path(ml_folder_path, "playlists.xml");
  std::string index;
  {
    std::string bytes;
    if (auto failed = read_whole_file(index_path, bytes, kLargestIndex)) {
      // The file layer's own text names 1 GiB, its limit for other files.
      auto info = files::stat(index_path);
      if (info.ok() && info.value->is_file && info.value->size > kLargestIndex) {
        return Outcome::failure(
            "No se pudo leer playlists.xml: el archivo pasa de 64 MiB, más de lo que ocupa el "
            "índice de cualquier biblioteca");
      }
      return Outcome::failure("No se pudo leer playlists.xml: " + *failed);
    }
    index = decode_utf16le(bytes);
  }
  const Outcome too_large =
      Outcome::failure(std::string("No se pudo leer playlists.xml: ") + BoundedAnswer::kTooLarge);

  KeptTracks kept;
  TracksOutput counted(nullptr, 0, BoundedAnswer::kMaxReaderAnswer);
  if (!write_answer(ml_folder_path, index, counted, kept, true)) return too_large;
  std::string answer;
  answer.reserve(counted.size());
  TracksOutput out(&answer, 0, BoundedAnswer::kMaxReaderAnswer);
  // A playlist file that changed since it was counted is held to the limit all the same.
  if (!write_answer(ml_folder_path, index, out, kept, false)) return too_large;
  return Outcome::success_raw(std::move(answer));
}

}  // namespace kir::commands
