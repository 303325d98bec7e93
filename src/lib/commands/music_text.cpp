/*
 * Formats track lengths, turns UTF-16 or damaged UTF-8 into valid UTF-8, and builds a reader's
 * JSON array under a size limit. The text functions keep no state between calls. BoundedAnswer
 * holds the still open array in text_: its add methods place the commas and refuse what would not
 * fit, and finish closes the array and moves the text out, so it has to come last.
 */
#include "commands/music_text.hpp"

#include <cstdio>

namespace kir::commands {

std::string duration_text(uint64_t seconds) {
  char text[48];
  unsigned long long h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
  if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%02llu:%02llu", m, s);
  } else {
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", h, m, s);
  }
  return text;
}

namespace {

// Expects a code point up to 0x10FFFF that is not a surrogate; utf16_to_utf8 makes sure of both
// before calling.
void append_utf8(std::string& text, uint32_t c) {
  if (c < 0x80) {
    text.push_back(char(c));
  } else if (c < 0x800) {
    text.push_back(char(0xC0 | (c >> 6)));
    text.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    text.push_back(char(0xE0 | (c >> 12)));
    text.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(char(0x80 | (c & 0x3F)));
  } else {
    text.push_back(char(0xF0 | (c >> 18)));
    text.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    text.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(char(0x80 | (c & 0x3F)));
  }
}

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_blank(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut short at the end counts as not blank.
    if (i + length > text.size()) return false;
    // The mask strips the length bits of the lead byte. For C2 A0 it leaves 2, and the loop below
    // makes that 0xA0, a no-break space.
    uint32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (!is_white_space(c)) return false;
    i += length;
  }
  return true;
}

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  const size_t units = bytes.size() / 2;
  std::string text;
  text.reserve(units);
  auto unit_at = [&](size_t i) {
    const uint32_t first = uint8_t(bytes[2 * i]), second = uint8_t(bytes[2 * i + 1]);
    return big_endian ? (first << 8) | second : first | (second << 8);
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      uint32_t next = unit_at(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // Only the lone surrogate is replaced; the unit after it is read on its own in the next round.
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    append_utf8(text, unit);
  }
  return text;
}

std::string valid_utf8(std::string_view bytes) {
  static const char replacement[] = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      text.push_back(char(c));
      ++i;
      continue;
    }
    size_t extra = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      // The narrowed ranges shut out overlong forms (E0, F0), surrogates (ED) and values above
      // U+10FFFF (F4).
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    // Consume the longest start of a well-formed sequence; a broken one becomes one U+FFFD.
    size_t taken = 1;
    bool whole = extra > 0;
    for (size_t k = 1; whole && k <= extra; ++k) {
      if (i + k >= n) {
        whole = false;
        break;
      }
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
      if (next < lo || next > hi) {
        whole = false;
        break;
      }
      ++taken;
    }
    if (whole) {
      text.append(bytes.substr(i, extra + 1));
    } else {
      text += replacement;
    }
    // The byte that broke a sequence is not consumed, since it may begin a character: E2 82 41
    // becomes one U+FFFD and then "A".
    i += taken;
  }
  return text;
}

std::string json_text(const ordered_json& value) {
  // The replace handler matters: by default dump throws on text that is not valid UTF-8.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

bool BoundedAnswer::add(std::string_view element) {
  // The 2 stands for a comma and the closing bracket, so finish can add its bracket without
  // passing the limit. A refused element leaves the text as it was.
  if (text_.size() + 2 + element.size() > kMaxReaderAnswer) return false;
  if (text_.size() > 1) text_.push_back(',');
  text_ += element;
  return true;
}

// `at` has to be what next_at gave before the element was first added, so that the comma is not
// copied along.
bool BoundedAnswer::add_again(size_t at, size_t length) {
  if (text_.size() + 2 + length > kMaxReaderAnswer) return false;
  if (text_.size() > 1) text_.push_back(',');
  // Room first, so that the element copied stays where it is while it is copied.
  text_.reserve(text_.size() + length);
  text_.append(text_.data() + at, length);
  return true;
}

std::string BoundedAnswer::finish() && {
  text_.push_back(']');
  return std::move(text_);
}

}  // namespace kir::commands
