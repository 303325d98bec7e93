#include "commands/subfolder_listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "commands/path_text.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) low = 0x90;   // no overlong forms
      if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += extra + 1;
  }
  return true;
}

namespace {

bool is_folder(int folder_fd, const std::string& name, bool known_folder) {
  if (known_folder) return true;
  struct stat info;
  return ::fstatat(folder_fd, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Outcome gather_subfolders(std::string_view path, int folder_fd,
                          const std::function<ListingStep()>& next) {
  ordered_json records = ordered_json::array();
  int failures_in_a_row = 0;
  for (;;) {
    ListingStep step = next();
    if (step.kind == ListingStep::Kind::end) break;
    if (step.kind == ListingStep::Kind::failure) {
      if (++failures_in_a_row >= kListingFailuresInARow) {
        return Outcome::failure(system_error_text(step.error));
      }
      continue;
    }
    failures_in_a_row = 0;
    const std::string& name = step.name;
    if (name.empty() || name[0] == '.') continue;  // also "." and ".."
    if (!is_valid_utf8(name)) continue;
    if (!is_folder(folder_fd, name, step.known_folder)) continue;
    ordered_json record;
    record["nombre"] = name;
    record["ruta"] = join_path(path, name);
    records.push_back(std::move(record));
  }
  return Outcome::success(std::move(records));
}

}  // namespace kir::commands
