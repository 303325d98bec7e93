// UTF-8 paths and texts as the system's wide-character calls take them (UTF-16) and back.
// Windows' names are sequences of 16-bit units that need not be valid UTF-16: a lone surrogate
// is kept as its three-byte form (generalised UTF-8), so that every name read from the system
// names the same entry when handed back, and the portable code's UTF-8 check sees it as invalid.
#pragma once

#include <string>
#include <string_view>

namespace kir::windows {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace kir::windows
