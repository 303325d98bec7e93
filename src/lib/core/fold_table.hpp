// The fold of letters past ASCII by a table of folds (case_fold_table.cpp carries one made from
// ICU; the tests compare it with ICU letter by letter).
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace kir::text {

struct Fold {
  char32_t letter;
  char32_t folded[3];  // 0 past the last
};

inline void append_utf8_letter(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Appends the fold of `run` (well-formed UTF-8 of letters past ASCII) by `folds`, sorted by
// letter; a letter not listed is its own fold.
inline void append_table_fold(std::string_view run, std::span<const Fold> folds, std::string& out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(run.data());
  size_t at = 0;
  while (at < run.size()) {
    unsigned char lead = bytes[at];
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t letter = lead & (0x7F >> length);
    for (size_t i = 1; i < length && at + i < run.size(); ++i) {
      letter = (letter << 6) | (bytes[at + i] & 0x3F);
    }
    auto found =
        std::lower_bound(folds.begin(), folds.end(), letter,
                         [](const Fold& fold, char32_t wanted) { return fold.letter < wanted; });
    if (found != folds.end() && found->letter == letter) {
      for (char32_t c : found->folded) {
        if (c != 0) append_utf8_letter(c, out);
      }
    } else {
      out.append(run.substr(at, length));
    }
    at += length;
  }
}

}  // namespace kir::text
