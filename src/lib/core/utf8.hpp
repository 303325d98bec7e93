// UTF-8 checks shared by the bridges and commands: one decoder of sequences, and what is built
// on it (a validity check and a repair that puts U+FFFD in place of broken sequences).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kir {

// Length of the well-formed UTF-8 sequence starting at p[0] (a byte >= 0x80) within `left`
// bytes, or 0 when it is not one (overlong forms, surrogates and values past U+10FFFF are not);
// `bad` then holds how many bytes form the maximal invalid subpart to replace.
size_t utf8_sequence(const unsigned char* p, size_t left, size_t& bad);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text with every maximal invalid subpart replaced by one U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace kir
