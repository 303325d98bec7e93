// The walk over the text: ASCII letters folded here (A to Z become a to z, as Unicode folds them),
// runs of other letters handed to the system's fold, bytes that are not UTF-8 kept.
#include "core/case_fold.hpp"

#include "core/utf8.hpp"

namespace kir::text {

void append_folded(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = 0;
  while (at < text.size()) {
    unsigned char c = bytes[at];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
      ++at;
      continue;
    }
    size_t start = at;
    size_t bad = 0;
    while (at < text.size() && bytes[at] >= 0x80) {
      size_t length = utf8_sequence(bytes + at, text.size() - at, bad);
      if (length == 0) break;
      at += length;
    }
    if (at > start) {
      append_folded_run(text.substr(start, at - start), out);
    } else {
      // Not UTF-8: kept byte for byte, so it still matches only itself.
      out.append(text.substr(at, bad > 0 ? bad : 1));
      at += bad > 0 ? bad : 1;
    }
  }
}

std::string fold_case(std::string_view text) {
  std::string out;
  append_folded(text, out);
  return out;
}

}  // namespace kir::text
