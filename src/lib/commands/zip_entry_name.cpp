#include "commands/zip_entry_name.hpp"

#include <algorithm>
#include <cstdint>

#include "core/files.hpp"

namespace kir::commands {

namespace {

constexpr size_t kEndRecord = 22;
constexpr size_t kLargestComment = 0xFFFF;
constexpr size_t kZip64Locator = 20;
constexpr size_t kZip64EndRecord = 56;
constexpr size_t kDirectoryHeader = 46;

uint64_t little_endian(std::string_view bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | uint8_t(bytes[at + i]);
  return value;
}

// `count` bytes at `offset`, or none when the file holds fewer.
std::optional<std::string> read_exactly(const files::ReadOnlyFile& file, uint64_t offset,
                                        size_t count) {
  std::string bytes(count, '\0');
  size_t used = 0;
  while (used < count) {
    const int64_t got = file.read_at(offset + used, bytes.data() + used, count - used);
    if (got <= 0) return std::nullopt;
    used += size_t(got);
  }
  return bytes;
}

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

std::optional<std::vector<std::string>> stored_entry_names(const std::string& archive) {
  const files::ReadOnlyFile file(archive);
  if (file.error() || file.size() < kEndRecord) return std::nullopt;
  // The end record is the last one whose comment reaches the end of the file.
  const size_t tail_size = size_t(std::min<uint64_t>(file.size(), kEndRecord + kLargestComment));
  const uint64_t tail_at = file.size() - tail_size;
  const std::optional<std::string> tail = read_exactly(file, tail_at, tail_size);
  if (!tail) return std::nullopt;
  size_t end = std::string::npos;
  for (size_t at = tail_size - kEndRecord + 1; at-- > 0;) {
    if (tail->compare(at, 4, "PK\x05\x06") == 0 &&
        at + kEndRecord + little_endian(*tail, at + 20, 2) == tail_size) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return std::nullopt;
  uint64_t count = little_endian(*tail, end + 10, 2);
  uint64_t size = little_endian(*tail, end + 12, 4);
  uint64_t offset = little_endian(*tail, end + 16, 4);
  if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
    // A ZIP64 archive: its locator stands just before the end record and names the ZIP64 end
    // record, which holds the full counts.
    const uint64_t locator_at = tail_at + end;
    if (locator_at < kZip64Locator) return std::nullopt;
    auto locator = read_exactly(file, locator_at - kZip64Locator, kZip64Locator);
    if (!locator || locator->compare(0, 4, "PK\x06\x07") != 0) return std::nullopt;
    const uint64_t record_at = little_endian(*locator, 8, 8);
    if (record_at > file.size()) return std::nullopt;
    auto record = read_exactly(file, record_at, kZip64EndRecord);
    if (!record || record->compare(0, 4, "PK\x06\x06") != 0) return std::nullopt;
    count = little_endian(*record, 32, 8);
    size = little_endian(*record, 40, 8);
    offset = little_endian(*record, 48, 8);
  }
  // Checked against the file's real length before anything is allocated.
  if (offset > file.size() || size > file.size() - offset) return std::nullopt;
  if (count > size / kDirectoryHeader) return std::nullopt;
  const std::optional<std::string> directory = read_exactly(file, offset, size_t(size));
  if (!directory) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(size_t(count));
  size_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (directory->size() - at < kDirectoryHeader || directory->compare(at, 4, "PK\x01\x02") != 0) {
      return std::nullopt;
    }
    const size_t name_size = size_t(little_endian(*directory, at + 28, 2));
    const size_t rest = name_size + size_t(little_endian(*directory, at + 30, 2)) +
                        size_t(little_endian(*directory, at + 32, 2));
    if (directory->size() - at - kDirectoryHeader < rest) return std::nullopt;
    names.push_back(directory->substr(at + kDirectoryHeader, name_size));
    at += kDirectoryHeader + rest;
  }
  return names;
}

}  // namespace kir::commands
