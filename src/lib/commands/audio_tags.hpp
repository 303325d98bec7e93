// Reads the tag text and the duration of one MP3 or M4A file, through TagLib. Runs in the tag
// reader's own process (src/tagreader/), never in the host: see core/tag_reader_process.hpp.
#pragma once

#include <cstdint>

#include "commands/audio_reading.hpp"

namespace kir::commands {

// The bytes of one song, read piece by piece from wherever the reader has them.
class SongBytes {
 public:
  virtual ~SongBytes() = default;
  virtual uint64_t size() const = 0;
  // Reads up to `count` bytes at `offset`: how many (0 at the end), or -1 when the read fails.
  virtual int64_t read_at(uint64_t offset, char* data, size_t count) const = 0;
};

// Reads the song as the given format, never writing. The tag is the format's primary tag (ID3v2,
// or the MP4 item list) when the file has one, else the first other tag found in the file (APE,
// then ID3v1); the other tags are never merged in. Our own checks come first and spare TagLib
// what would crash it or keep it busy: a file whose boxes or chapter frames nest far deeper than
// any song's is read without them, an M4A with more boxes than any song's is not read, and an
// MP3 with no audio frame near its start costs a few megabytes to read.
AudioReading read_audio_file(const SongBytes& song, AudioFormat format);

}  // namespace kir::commands
