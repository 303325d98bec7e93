// The walk over the text: ASCII letters folded here (A to Z become a to z, as Unicode folds them),
// letters of two UTF-8 bytes (U+0080 to U+07FF: the accented Latin letters, Greek, Cyrillic and
// more) looked up in a table that the system's fold fills once at first use, longer runs of other
// letters handed to the system's fold, bytes that are not UTF-8 kept. The table only saves the
// system's fold being called for every accented letter of every row a search reads.
#include "core/case_fold.hpp"

#include <array>
#include <cstdint>

#include "core/utf8.hpp"

namespace kir::text {
namespace {

struct TwoByteFold {
  uint8_t length;  // bytes of the fold (at most three letters of two bytes each)
  char bytes[7];
};

using TwoByteFolds = std::array<TwoByteFold, 0x800 - 0x80>;

const TwoByteFolds& two_byte_folds() {
  static const TwoByteFolds folds = [] {
    TwoByteFolds made{};
    std::string one;
    std::string folded;
    for (char32_t letter = 0x80; letter < 0x800; ++letter) {
      one.assign(
          {static_cast<char>(0xC0 | (letter >> 6)), static_cast<char>(0x80 | (letter & 0x3F))});
      folded.clear();
      append_folded_run(one, folded);
      TwoByteFold& entry = made[letter - 0x80];
      if (folded.size() > sizeof entry.bytes) folded = one;  // never so (kept whole if it were)
      entry.length = static_cast<uint8_t>(folded.size());
      folded.copy(entry.bytes, folded.size());
    }
    return made;
  }();
  return folds;
}

}  // namespace

void append_folded(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const TwoByteFolds* folds = nullptr;
  size_t at = 0;
  while (at < text.size()) {
    unsigned char c = bytes[at];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
      ++at;
      continue;
    }
    size_t bad = 0;
    size_t length = utf8_sequence(bytes + at, text.size() - at, bad);
    if (length == 2) {
      if (folds == nullptr) folds = &two_byte_folds();
      const TwoByteFold& fold = (*folds)[(((c & 0x1F) << 6) | (bytes[at + 1] & 0x3F)) - 0x80];
      out.append(fold.bytes, fold.length);
      at += 2;
      continue;
    }
    if (length == 0) {
      // Not UTF-8: kept byte for byte, so it still matches only itself.
      size_t kept = bad > 0 ? bad : 1;
      out.append(text.substr(at, kept));
      at += kept;
      continue;
    }
    // A run of letters of three and four bytes, folded together.
    size_t start = at;
    at += length;
    while (at < text.size() && bytes[at] >= 0xE0) {
      size_t next = utf8_sequence(bytes + at, text.size() - at, bad);
      if (next < 3) break;
      at += next;
    }
    append_folded_run(text.substr(start, at - start), out);
  }
}

std::string fold_case(std::string_view text) {
  std::string out;
  append_folded(text, out);
  return out;
}

}  // namespace kir::text
