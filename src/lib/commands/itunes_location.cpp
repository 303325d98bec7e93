/*
 * Strips the URL prefix, decodes the escapes and repairs the UTF-8 before choosing the native or
 * Windows form, so an escaped slash or drive colon counts like a literal one.
 */
#include "commands/itunes_location.hpp"

#include "commands/music_text.hpp"

namespace kir::commands {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%4a", high is 4 and low is 10, giving byte 74, "J".
        bytes.push_back(char(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool under_linux_root(std::string_view path) {
  // The closing slash keeps "/homework/x" from matching "/home/".
  for (std::string_view root : {"/home/", "/media/", "/mnt/"}) {
    if (path.substr(0, root.size()) == root) return true;
  }
  return false;
}

}  // namespace

std::string itunes_location_to_path(std::string_view location) {
  constexpr std::string_view localhost = "file://localhost", plain = "file://";
  if (location.substr(0, localhost.size()) == localhost) {
    location.remove_prefix(localhost.size());
  } else if (location.substr(0, plain.size()) == plain) {
    location.remove_prefix(plain.size());
  }
  std::string path = valid_utf8(percent_decoded(location));
  if (under_linux_root(path)) return path;
  // "/C:/Music" loses its first slash; "//server/share" has no letter second, so it keeps both.
  if (path.size() >= 3 && path[0] == '/' && is_ascii_letter(path[1]) && path[2] == ':') {
    path.erase(0, 1);
  }
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace kir::commands
