// The tracks of an M3U playlist file, written as JSON straight into a reader's answer while the
// file is read in blocks: each path line becomes {"name", "duracion_segundos", "ruta_archivo"}
// with the title and seconds of the "#EXTINF:" line before it. Nothing of the file is held but
// one block, so the memory a playlist takes is what its tracks add to the answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.hpp"

namespace kir::commands {

// Where tracks go: appended to a text, or only counted (`text` null), never past `limit` bytes in
// all. Counting first lets a reader learn an answer's size, and refuse one too large, without
// taking its memory.
class TracksOutput {
 public:
  TracksOutput(std::string* text, size_t size, size_t limit)
      : text_(text), size_(text ? text->size() : size), limit_(limit) {}

  size_t size() const { return size_; }
  size_t limit() const { return limit_; }
  // Appends; false (and nothing appended) when the output would pass its limit.
  bool put(std::string_view bytes);
  // Appends again the `length` bytes written at `at`.
  bool put_again(size_t at, size_t length);
  // Takes back what was written from `at` on.
  void cut(size_t at);

 private:
  std::string* text_;
  size_t size_;
  size_t limit_;
};

enum class M3uTracks {
  written,    // the file's tracks, possibly none
  no_tracks,  // the file is missing, unreadable or not UTF-8: "[]" stands for its tracks
  too_large,  // the answer would pass `limit`; what was written is left as it is
};

// Appends the JSON array of the tracks of the playlist `file` to `out`: a file larger than what
// is left before the output's limit is refused before it is read, and the output is counted
// while the file is read. `block` is the room the file is read through (kept by the caller across
// files).
M3uTracks append_m3u_tracks(const files::ReadOnlyFile& file, TracksOutput& out,
                            std::vector<char>& block);

}  // namespace kir::commands
