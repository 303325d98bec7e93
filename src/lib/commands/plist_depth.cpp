/*
 * Measures nesting without recursion, so deep input does not deepen the call stack.
 * plist_nesting_within picks the form by the first eight bytes: XML text is scanned once for tags
 * with a depth counter, while the binary form is walked through its offset table with a stack held
 * in a vector. Damage that stops either check from following the list gives true; excess depth, or
 * a binary container that reaches itself, gives false.
 */
#include "commands/plist_depth.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace kir::commands {

namespace {

// `at` may equal the text's size but not pass it, since substr throws beyond the end.
bool starts_with(std::string_view text, size_t at, std::string_view head) {
  return text.substr(at, head.size()) == head;
}

// Counts the open <array> and <dict> elements; comments and CDATA sections are skipped (text
// cannot hold a raw "<" otherwise).
bool xml_within(std::string_view text, size_t limit) {
  size_t depth = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (starts_with(text, at, "<!--")) {
      // Searching from past the four opening characters keeps the dashes of "<!-->" from closing
      // their own comment. With no end found, the rest of the text is hidden and the scan stops.
      at = text.find("-->", at + 4);
      if (at == std::string_view::npos) return true;
      continue;
    }
    if (starts_with(text, at, "<![CDATA[")) {
      at = text.find("]]>", at + 9);
      if (at == std::string_view::npos) return true;
      continue;
    }
    bool closing = at + 1 < text.size() && text[at + 1] == '/';
    size_t name = at + (closing ? 2 : 1);
    size_t length = starts_with(text, name, "array") ? 5 : starts_with(text, name, "dict") ? 4 : 0;
    if (length == 0 || name + length >= text.size()) continue;
    char after = text[name + length];
    if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\r' &&
        after != '\n') {
      continue;  // another element whose name starts the same way
    }
    if (closing) {
      // A stray closing tag at depth 0 is ignored: a decrement would wrap the unsigned counter and
      // leave later levels undercounted.
      if (depth > 0) --depth;
      continue;
    }
    size_t end = text.find('>', name);
    if (end == std::string_view::npos) return true;
    if (text[end - 1] == '/') continue;  // <array/>
    if (++depth > limit) return false;
  }
  return true;
}

uint64_t big_endian(std::string_view bytes, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = (value << 8) | uint8_t(bytes[at + i]);
  return value;
}

// The binary form: objects found through the offset table; arrays, sets and dictionaries refer
// to their members by index. Depth by an explicit depth-first walk that remembers each object's
// depth, so shared members are measured once.
bool binary_within(std::string_view bytes, size_t limit) {
  const size_t size = bytes.size();
  if (size < 8 + 32) return true;
  const size_t trailer = size - 32;
  const size_t offset_size = uint8_t(bytes[trailer + 6]);
  const size_t ref_size = uint8_t(bytes[trailer + 7]);
  const uint64_t count = big_endian(bytes, trailer + 8, 8);
  const uint64_t top = big_endian(bytes, trailer + 16, 8);
  const uint64_t table = big_endian(bytes, trailer + 24, 8);
  if (offset_size < 1 || offset_size > 8 || ref_size < 1 || ref_size > 8) return true;
  // Dividing avoids an overflowing product and proves that the whole table lies before the
  // trailer, so offsets can be read unchecked later. It also keeps the vectors sized by count to
  // at most one entry per byte of the file.
  if (count == 0 || count > size || top >= count || table > trailer ||
      (trailer - table) / offset_size < count) {
    return true;
  }

  // The member references of object `index`: [first byte, number of references).
  auto members = [&](uint64_t index, size_t& first, uint64_t& number) {
    number = 0;
    uint64_t at = big_endian(bytes, size_t(table + index * offset_size), offset_size);
    if (at >= trailer) return;
    const uint8_t marker = uint8_t(bytes[at]);
    const uint8_t type = marker >> 4;
    if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) return;
    uint64_t n = marker & 0x0F;
    size_t pos = size_t(at) + 1;
    // A low half of 0x0F means that an integer object holds the real number: the bytes AF 10 14
    // open an array of 0x14 = 20 references.
    if (n == 0x0F) {
      if (pos >= trailer || (uint8_t(bytes[pos]) >> 4) != 0x1) return;
      size_t width = size_t(1) << (uint8_t(bytes[pos]) & 0x0F);
      if (width > 8 || pos + 1 + width > trailer) return;
      n = big_endian(bytes, pos + 1, width);
      pos += 1 + width;
    }
    if (type == 0xD) n *= 2;  // keys, then values
    if (n > (trailer - pos) / ref_size) return;
    first = pos;
    number = n;
  };

  enum : uint8_t { unseen, open, done };
  std::vector<uint8_t> state(size_t(count), unseen);
  std::vector<uint32_t> depth(size_t(count), 0);
  struct Frame {
    uint64_t index;
    size_t first;
    uint64_t number;
    uint64_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](uint64_t index) {
    Frame frame{index, 0, 0, 0};
    members(index, frame.first, frame.number);
    state[size_t(index)] = open;
    stack.push_back(frame);
    return stack.size() <= limit;
  };
  if (!enter(top)) return false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.number) {
      // A scalar has no references and keeps depth 1. Adding up the members here catches depth
      // reached through objects already done: with limit 3, if the top holds X (which holds a
      // scalar) and then Y, which also holds X, the stack never passes 3 frames, yet X is 2, Y is
      // 3 and the top is 4.
      uint32_t own = 1;
      for (uint64_t k = 0; k < frame.number; ++k) {
        uint64_t child = big_endian(bytes, size_t(frame.first + k * ref_size), ref_size);
        if (child < count) own = std::max<uint32_t>(own, depth[size_t(child)] + 1);
      }
      depth[size_t(frame.index)] = own;
      state[size_t(frame.index)] = done;
      stack.pop_back();
      if (own > limit) return false;
      continue;
    }
    uint64_t child = big_endian(bytes, size_t(frame.first + frame.next * ref_size), ref_size);
    // Advanced before enter, whose push_back may move the frames and leave this reference
    // dangling.
    ++frame.next;
    if (child >= count) continue;
    if (state[size_t(child)] == open) return false;  // contains itself
    if (state[size_t(child)] == unseen && !enter(child)) return false;
  }
  return true;
}

}  // namespace

bool plist_nesting_within(std::string_view bytes, size_t limit) {
  if (bytes.substr(0, 8) == "bplist00") return binary_within(bytes, limit);
  return xml_within(bytes, limit);
}

}  // namespace kir::commands
