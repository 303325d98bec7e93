// Text rules shared by the music readers' records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kir::commands {

// A length as "MM:SS" below one hour and "HH:MM:SS" from one hour on, each field zero-padded to
// two digits at least (the hours may have more): 59 -> "00:59", 3600 -> "01:00:00".
std::string duration_text(uint64_t seconds);

// True when the UTF-8 text is empty or made only of Unicode white space.
bool is_blank(std::string_view text);

// The bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

// UTF-16 code units (big- or little-endian bytes) as UTF-8; a final odd byte is dropped and an
// unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian);

// A value as JSON text; text that is not valid UTF-8 has its broken bytes replaced.
std::string json_text(const ordered_json& value);

// The answer of a library reader (a JSON array) written element by element. Past
// kMaxReaderAnswer bytes, far more than the playlists of any real library give, it takes no more:
// a file that lists one long track or playlist over and over would otherwise take memory without
// end.
class BoundedAnswer {
 public:
  static constexpr size_t kMaxReaderAnswer = size_t(256) << 20;
  // The error text's end, after the reader's own prefix.
  static constexpr const char* kTooLarge = "la respuesta pasaría de 256 MB";

  // Appends one element: false when the answer would grow past the limit.
  bool add(std::string_view element);
  // Appends again the element that began at `at` with `length` bytes.
  bool add_again(size_t at, size_t length);
  // Room for `bytes` more, so that a large answer is not copied as it grows.
  void reserve(size_t bytes) { text_.reserve(text_.size() + bytes); }
  // Where the next element will begin.
  size_t next_at() const { return text_.size() + (text_.size() > 1 ? 1 : 0); }
  std::string finish() &&;

 private:
  std::string text_ = "[";
};

}  // namespace kir::commands
