/*
 * One decoder judges a single multi-byte sequence, and the two functions below it walk whole texts
 * with it. They step over ASCII bytes themselves, since the decoder counts those as invalid. Its
 * length moves the walk forward; on failure the check stops, while the repair skips the `bad`
 * bytes.
 */
#include "core/utf8.hpp"

namespace kir {

size_t utf8_sequence(const unsigned char* p, size_t left, size_t& bad) {
  unsigned char c = p[0];
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;  // no overlong forms
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Bytes that cannot begin a sequence: 80 to BF only continue one, C0 and C1 would start
    // overlong forms, F5 and up would pass U+10FFFF.
    bad = 1;
    return 0;
  }
  for (size_t i = 1; i < need; ++i) {
    unsigned char low = i == 1 ? lo : 0x80, high = i == 1 ? hi : 0xBF;
    // The test against `left` comes first, so a sequence cut off by the end is never read past it.
    // For E2 82 41 the third byte fails and `bad` is 2.
    if (i >= left || p[i] < low || p[i] > high) {
      bad = i;
      return 0;
    }
  }
  return need;
}

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    size_t bad = 0;
    size_t length = utf8_sequence(p + i, n - i, bad);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      out.push_back(char(p[i]));
      ++i;
      continue;
    }
    size_t bad = 0;
    size_t length = utf8_sequence(p + i, n - i, bad);
    if (length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      // A broken sequence becomes one replacement; the byte that broke it is read again.
      out += kReplacement;
      // `bad` is at least 1, so the loop always advances.
      i += bad;
    }
  }
  return out;
}

}  // namespace kir
