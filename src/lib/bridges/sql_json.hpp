// Writes SQL results as JSON text directly into a buffer. Selects are the program's hottest path,
// so rows never go through a JSON tree, and the buffer is written through a plain pointer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kir {

// A growing text buffer: ask for room, write into it, then say how much was written. Past a
// first small size it reserves a large address range at once, so that a big answer is written
// in place and never copied as it grows; only the pages written are ever backed by memory.
class JsonBuffer {
 public:
  // Where to write at least `bytes` more bytes.
  char* room(size_t bytes) {
    if (text_.size() - used_ < bytes) grow(bytes);
    return text_.data() + used_;
  }
  void advance(size_t bytes) { used_ += bytes; }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  size_t size() const { return used_; }
  // The bytes written so far (valid until the next write).
  const char* data() const { return text_.data(); }
  // The text written so far; the buffer is empty afterwards.
  std::string take();

 private:
  void grow(size_t bytes);

  std::string text_;  // its size is the part made writable so far; used_ bytes are written
  size_t used_ = 0;
};

// Writes `text` as a quoted JSON string of ASCII characters: other characters as \uXXXX escapes.
// Bytes that are not valid UTF-8 become U+FFFD (one per maximal invalid subsequence), so whatever
// a database holds can always be answered.
void write_json_string(JsonBuffer& out, std::string_view text);

void write_json_integer(JsonBuffer& out, int64_t value);

// Shortest text that reads back as the same double. Infinities are written as 1e999 and -1e999,
// which JSON readers take as the infinities again; NaN (which SQLite never stores) as null.
void write_json_real(JsonBuffer& out, double value);

}  // namespace kir
