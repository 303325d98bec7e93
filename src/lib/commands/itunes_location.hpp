// Turns the "Location" URL of an iTunes track into a file path.
#pragma once

#include <string>
#include <string_view>

namespace kir::commands {

// A library written on Windows names its files as file://localhost/C:/... or
// file://localhost//server/share/...: they become C:\... and \\server\share\... (the program's
// stored form for such paths). Percent escapes are decoded byte by byte (a "%" without two hex
// digits stays), the bytes read as UTF-8 with U+FFFD for broken sequences.
//
// On this system a location under the usual Linux roots of user files (/home/, /media/, /mnt/)
// names a file here and keeps its native form with "/"; every other location gets the Windows
// form above.
std::string itunes_location_to_path(std::string_view location);

}  // namespace kir::commands
