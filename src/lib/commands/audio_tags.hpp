// Reads the tag text and the duration of one MP3 or M4A file, through TagLib.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// Reads `path` as the given format. The tag is the format's primary tag (ID3v2, or the MP4 item
// list) when the file has one, else the first other tag found in the file (APE, then ID3v1);
// the other tags are never merged in.
AudioReading read_audio_file(const std::string& path, AudioFormat format);

}  // namespace kir::commands
