#include "commands/zip_entry_name.hpp"

namespace kir::commands {

namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool is_unsafe_entry_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return true;
  // A root, or a UNC prefix ("\\server\share", "//server/share").
  if (!name.empty() && is_separator(name[0])) return true;
  // A drive, with or without a separator after it ("C:x" is relative to that drive's folder).
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return true;
  long level = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (level == 0) return true;
      --level;
    } else if (!part.empty() && part != ".") {
      ++level;
    }
    start = end + 1;
  }
  return false;
}

bool is_folder_entry_name(std::string_view name) {
  return !name.empty() && is_separator(name.back());
}

}  // namespace kir::commands
