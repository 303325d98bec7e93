// The UTC date texts of the music library readers, against known dates and against the system's
// own conversion (the C library's gmtime_r; FileTimeToSystemTime on Windows) over the whole range
// they serve.
#include "commands/utc_date.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The system's own text of the date; nothing where its conversion does not reach (on Windows,
// whose file times start in 1601, the seconds before).
std::optional<std::string> system_text(int64_t seconds) {
  char text[64];
#ifndef _WIN32
  time_t t = time_t(seconds);
  std::tm utc{};
  if (gmtime_r(&t, &utc) == nullptr) return "gmtime_r failed";
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
#else
  constexpr int64_t kFrom1601 = 11644473600;
  if (seconds < -kFrom1601) return std::nullopt;
  ULARGE_INTEGER steps;
  steps.QuadPart = uint64_t(seconds + kFrom1601) * 10000000u;
  FILETIME file{steps.LowPart, steps.HighPart};
  SYSTEMTIME utc;
  if (!::FileTimeToSystemTime(&file, &utc)) return "FileTimeToSystemTime failed";
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.wYear, utc.wMonth,
                utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
#endif
  return text;
}

TEST(UtcDateText, KnownDatesBeforeAndAfterTheEpochAndAtLeapDays) {
  const std::pair<int64_t, const char*> table[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-86400, "1969-12-31T00:00:00Z"},
      {-86401, "1969-12-30T23:59:59Z"},
      {-2208988800, "1900-01-01T00:00:00Z"},
      {-2203891201, "1900-02-28T23:59:59Z"},
      {-2203891200, "1900-03-01T00:00:00Z"},  // 1900 has no 29 February
      {-62135596799, "0001-01-01T00:00:01Z"},
      {-62104060800, "0002-01-01T00:00:00Z"},
      {-12219292800, "1582-10-15T00:00:00Z"},  // proleptic: no days dropped
      {68169600, "1972-02-29T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},  // 2000 is a leap year
      {951868799, "2000-02-29T23:59:59Z"},
      {978307200, "2001-01-01T00:00:00Z"},
      {1709251199, "2024-02-29T23:59:59Z"},
      {2147483647, "2038-01-19T03:14:07Z"},
      {2147483648, "2038-01-19T03:14:08Z"},  // past 32-bit seconds
      {4107542399, "2100-02-28T23:59:59Z"},
      {4107542400, "2100-03-01T00:00:00Z"},  // 2100 has no 29 February
      {13574563200, "2400-02-29T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& [seconds, text] : table) {
    EXPECT_EQ(kir::commands::utc_date_text(seconds), text) << seconds;
  }
}

TEST(UtcDateText, AgreesWithTheSystemFromYearOneToYear9999) {
  // A stride that is no whole number of days or hours reaches every time of day over the range,
  // then hour by hour (near enough) around 1970 and around the end of 32-bit seconds in 2038.
  for (int64_t s = -62135596799; s < 253402300800; s += 86399 * 37 + 7) {
    if (std::optional<std::string> expected = system_text(s)) {
      ASSERT_EQ(kir::commands::utc_date_text(s), *expected) << s;
    }
  }
  for (int64_t s = -40000000; s < 40000000; s += 3607) {
    if (std::optional<std::string> expected = system_text(s)) {
      ASSERT_EQ(kir::commands::utc_date_text(s), *expected) << s;
    }
  }
  for (int64_t s = 2147483648 - 40000000; s < 2147483648 + 40000000; s += 3607) {
    if (std::optional<std::string> expected = system_text(s)) {
      ASSERT_EQ(kir::commands::utc_date_text(s), *expected) << s;
    }
  }
}

}  // namespace
