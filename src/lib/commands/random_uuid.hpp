// Random version-4 UUIDs, for the records of the music readers.
#pragma once

#include <string>

namespace kir::commands {

// A new random version-4 UUID, hyphenated, in lower case (36 characters).
std::string random_uuid();

}  // namespace kir::commands
