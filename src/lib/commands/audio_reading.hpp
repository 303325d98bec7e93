// What the tag reader learns of one MP3 or M4A file: the text items of its tag and its duration.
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
  bool readable = false;  // false: the file could not be opened or is not of its format
  // The program's own reader could not answer for the file (it could not start, died, ran out of
  // time or answered nonsense): nothing is known of the file, which says nothing of its tags.
  bool unanswered = false;
  std::optional<AudioTag> tag;  // none when the file holds no tag at all
  uint32_t seconds = 0;         // whole seconds, the fraction dropped
};

}  // namespace kir::commands
