// Dates as the readers of music libraries answer them: UTC, to the second, as text.
#pragma once

#include <cstdint>
#include <string>

namespace kir::commands {

// The moment `unix_seconds` after 1970-01-01T00:00:00Z (before it when negative) as
// "YYYY-MM-DDTHH:MM:SSZ", in the proleptic Gregorian calendar without leap seconds. Meant for
// the years 1 to 9999, which four digits hold.
std::string utc_date_text(int64_t unix_seconds);

}  // namespace kir::commands
