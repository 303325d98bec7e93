// Reads the tag text and the duration of one MP3 or M4A file, through TagLib.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/files.hpp"

namespace kir::commands {

enum class AudioFormat { mp3, m4a };

// The text items of the one tag chosen for a file, in UTF-8, exactly as stored (empty when the
// tag lacks the item).
struct AudioTag {
  std::string title, artist, album, year, genre, comment;
};

struct AudioReading {
  bool readable = false;        // false: the file could not be opened or is not of its format
  std::optional<AudioTag> tag;  // none when the file holds no tag at all
  uint32_t seconds = 0;         // whole seconds, the fraction dropped
};

// Reads the song open in `file` (found at `path`) as the given format, through the open file
// only, never writing. The tag is the format's primary tag (ID3v2, or the MP4 item list) when
// the file has one, else the first other tag found in the file (APE, then ID3v1); the other tags
// are never merged in. A file whose boxes or chapter frames nest far deeper than any song's is
// read without them; an MP3 with no audio frame near its start costs a few megabytes to read.
AudioReading read_audio_file(const files::ReadOnlyFile& file, const std::string& path,
                             AudioFormat format);

}  // namespace kir::commands
