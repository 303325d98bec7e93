#include "bridges/sql_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

#include "core/huge_pages.hpp"
#include "core/utf8.hpp"

namespace kir {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// True for the bytes that can be copied as they are: printable ASCII other than '"' and '\\'.
constexpr bool plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// True when none of the eight bytes needs attention (all plain ASCII).
inline bool eight_plain(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  constexpr uint64_t ones = 0x0101010101010101ULL;
  constexpr uint64_t highs = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t x) { return (x - ones) & ~x & highs; };
  uint64_t below_space = (v - ones * 0x20) & ~v & highs;  // some byte < 0x20
  uint64_t quote = has_zero(v ^ (ones * '"'));
  uint64_t backslash = has_zero(v ^ (ones * '\\'));
  return ((v & highs) | below_space | quote | backslash) == 0;
}

char* write_escape(char* o, unsigned char c) {
  char short_form = 0;
  switch (c) {
    case '"':
      short_form = '"';
      break;
    case '\\':
      short_form = '\\';
      break;
    case '\n':
      short_form = 'n';
      break;
    case '\r':
      short_form = 'r';
      break;
    case '\t':
      short_form = 't';
      break;
    case '\b':
      short_form = 'b';
      break;
    case '\f':
      short_form = 'f';
      break;
  }
  *o++ = '\\';
  if (short_form != 0) {
    *o++ = short_form;
    return o;
  }
  *o++ = 'u';
  *o++ = '0';
  *o++ = '0';
  *o++ = kHex[c >> 4];
  *o++ = kHex[c & 15];
  return o;
}

// The code point of a valid sequence of `len` bytes.
uint32_t code_point(const unsigned char* p, size_t len) {
  switch (len) {
    case 2:
      return (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (uint32_t(p[0] & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) |
             (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

char* write_u_escape(char* o, uint32_t unit) {
  *o++ = '\\';
  *o++ = 'u';
  *o++ = kHex[(unit >> 12) & 15];
  *o++ = kHex[(unit >> 8) & 15];
  *o++ = kHex[(unit >> 4) & 15];
  *o++ = kHex[unit & 15];
  return o;
}

// Non-ASCII characters are written as \uXXXX escapes (two, a surrogate pair, above U+FFFF): the
// answer is then plain ASCII, which the web view and Node turn into a string by copying bytes,
// at half the memory of the two-byte strings that non-ASCII text needs.
char* write_code_point(char* o, uint32_t cp) {
  if (cp < 0x10000) return write_u_escape(o, cp);
  cp -= 0x10000;
  o = write_u_escape(o, 0xD800 + (cp >> 10));
  return write_u_escape(o, 0xDC00 + (cp & 0x3FF));
}

}  // namespace

// Capacities an answer goes through: small answers stay small, and one that outgrows a
// megabyte reserves a large address range at once (untouched pages cost nothing), so that it is
// written in place instead of being copied at every doubling.
constexpr size_t kFirstSize = size_t(16) << 10;
constexpr size_t kSecondSize = size_t(1) << 20;
constexpr size_t kLargeReserve = size_t(128) << 20;
// The writable part grows by this much at a time (cleared once, just before it is written).
constexpr size_t kStep = size_t(2) << 20;

void JsonBuffer::grow(size_t bytes) {
  const size_t needed = used_ + bytes;
  if (needed > text_.capacity()) {
    const size_t now = text_.capacity();
    size_t capacity = now < kFirstSize      ? kFirstSize
                      : now < kSecondSize   ? kSecondSize
                      : now < kLargeReserve ? kLargeReserve
                                            : now * 2;
    capacity = std::max(capacity, needed);
    std::string next;
    try {
      next.reserve(capacity);
    } catch (const std::bad_alloc&) {
      // A system that refuses to reserve address space ahead: grow by doubling instead.
      next.reserve(std::max(text_.capacity() * 2, needed));
    }
    advise_huge_pages(next.data(), next.capacity());
    next.append(text_.data(), used_);
    text_.swap(next);
  }
  text_.resize(std::min(text_.capacity(), std::max(needed, used_ + kStep)));
}

std::string JsonBuffer::take() {
  text_.resize(used_);
  used_ = 0;
  return std::move(text_);
}

void write_json_string(JsonBuffer& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  out.put('"');
  size_t i = 0;
  // Long texts go in slices, so the room asked for stays small: at worst a byte becomes six
  // characters ("\u00XX", or "\ufffd" for an invalid byte; a valid sequence takes at most three
  // per byte), and a sequence that starts in a slice may end up to three bytes after it.
  constexpr size_t kSlice = 16 << 10;
  while (i < n) {
    const size_t stop = std::min(n, i + kSlice);
    char* const start = out.room((stop - i + 4) * 6);
    char* o = start;
    while (i < stop) {
      size_t run = i;
      while (run + 8 <= stop && eight_plain(p + run)) run += 8;
      while (run < stop && plain(p[run])) ++run;
      if (run > i) {
        std::memcpy(o, p + i, run - i);
        o += run - i;
        i = run;
        if (i == stop) break;
      }
      unsigned char c = p[i];
      if (c < 0x80) {
        o = write_escape(o, c);
        ++i;
        continue;
      }
      size_t bad = 0;
      size_t len = utf8_sequence(p + i, n - i, bad);
      if (len > 0) {
        o = write_code_point(o, code_point(p + i, len));
        i += len;
      } else {
        o = write_code_point(o, 0xFFFD);
        i += bad;
      }
    }
    out.advance(size_t(o - start));
  }
  out.put('"');
}

void write_json_integer(JsonBuffer& out, int64_t value) {
  char* o = out.room(24);
  out.advance(size_t(std::to_chars(o, o + 24, value).ptr - o));
}

void write_json_real(JsonBuffer& out, double value) {
  if (std::isnan(value)) {
    out.put("null");
  } else if (std::isinf(value)) {
    out.put(value > 0 ? "1e999" : "-1e999");
  } else {
    char* o = out.room(32);
    out.advance(size_t(std::to_chars(o, o + 32, value).ptr - o));
  }
}

}  // namespace kir
