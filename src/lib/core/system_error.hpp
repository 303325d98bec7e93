#pragma once

#include <string>

namespace kir {

// The text of a failure the operating system reports: its own message followed by
// " (os error N)", as the interface shows it.
std::string system_error_text(int code);

// The system's own numbers for the two failures that portable code finds by itself, so that
// their texts read as the system's: an argument the system refuses (a path holding a NUL, a
// pipe where a file is read) and memory that ran out.
int invalid_argument_code();
int out_of_memory_code();

}  // namespace kir
