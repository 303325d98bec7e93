#pragma once

#include <string>

namespace kir {

// The text of a failure the operating system reports: its own message followed by
// " (os error N)", as the interface shows it.
std::string system_error_text(int code);

}  // namespace kir
