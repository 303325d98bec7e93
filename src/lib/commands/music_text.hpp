// Text rules shared by the music readers' records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace kir::commands
