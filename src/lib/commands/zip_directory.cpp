#include "commands/zip_directory.hpp"

#include <algorithm>
#include <optional>

#include "core/files.hpp"

namespace kir::commands {

namespace {

constexpr size_t kEndRecord = 22;
constexpr size_t kLargestComment = 0xFFFF;
constexpr size_t kZip64Locator = 20;
constexpr size_t kZip64EndRecord = 56;
constexpr size_t kDirectoryHeader = 46;
constexpr uint16_t kZip64ExtraId = 0x0001;

using Outcome = std::variant<std::vector<StoredEntry>, std::string>;

uint64_t little_endian(std::string_view bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | uint8_t(bytes[at + i]);
  return value;
}

// `count` bytes at `offset`, or none when the file holds fewer or cannot be read.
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

// The values of a central directory header that its ZIP64 extra field holds: each of the sizes
// and the offset whose plain field is all ones, in that order. False when the field is missing
// or too short for them.
bool take_zip64_values(std::string_view extra, StoredEntry& entry, bool size_marked,
                       bool packed_marked, bool offset_marked) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    const auto id = uint16_t(little_endian(extra, at, 2));
    const size_t length = size_t(little_endian(extra, at + 2, 2));
    if (length > extra.size() - at - 4) return false;
    if (id == kZip64ExtraId) {
      std::string_view field = extra.substr(at + 4, length);
      size_t used = 0;
      for (auto [marked, value] :
           {std::pair{size_marked, &entry.size}, std::pair{packed_marked, &entry.packed},
            std::pair{offset_marked, &entry.header_at}}) {
        if (!marked) continue;
        if (field.size() - used < 8) return false;
        *value = little_endian(field, used, 8);
        used += 8;
      }
      return true;
    }
    at += 4 + length;
  }
  return false;
}

}  // namespace

std::variant<std::vector<StoredEntry>, std::string> read_central_directory(
    const std::string& archive) {
  const files::ReadOnlyFile file(archive);
  if (file.error()) return file.error()->text();
  if (file.size() < kEndRecord)
    return std::string("no tiene registro final del directorio central");
  // The end record is one whose comment reaches the end of the file; a comment may hold bytes
  // that read as another such record, and then two readers may take different ones.
  const size_t tail_size = size_t(std::min<uint64_t>(file.size(), kEndRecord + kLargestComment));
  const uint64_t tail_at = file.size() - tail_size;
  const std::optional<std::string> tail = read_exactly(file, tail_at, tail_size);
  if (!tail) return std::string("el final del archivo no se pudo leer");
  std::optional<size_t> end;
  for (size_t at = 0; at + kEndRecord <= tail_size; ++at) {
    if (tail->compare(at, 4, "PK\x05\x06") != 0) continue;
    if (at + kEndRecord + little_endian(*tail, at + 20, 2) != tail_size) continue;
    if (end) return std::string("tiene más de un registro final que puede ser el suyo");
    end = at;
  }
  if (!end) return std::string("no tiene registro final del directorio central");
  const std::string_view record = std::string_view(*tail).substr(*end, kEndRecord);
  if (little_endian(record, 4, 2) != 0 || little_endian(record, 6, 2) != 0 ||
      little_endian(record, 8, 2) != little_endian(record, 10, 2)) {
    return std::string("es parte de un archivo de varios discos");
  }
  uint64_t count = little_endian(record, 10, 2);
  uint64_t size = little_endian(record, 12, 4);
  uint64_t offset = little_endian(record, 16, 4);
  const uint64_t record_at = tail_at + *end;
  uint64_t directory_limit = record_at;

  // A ZIP64 end record is taken when its locator stands just before the end record, whatever the
  // plain record's fields say (as the archive reader does); a plain field that is not the marker
  // of a ZIP64 value must then agree with it.
  if (record_at >= kZip64Locator) {
    auto locator = read_exactly(file, record_at - kZip64Locator, kZip64Locator);
    if (!locator) return std::string("el localizador ZIP64 no se pudo leer");
    if (locator->compare(0, 4, "PK\x06\x07") == 0) {
      const uint64_t zip64_at = little_endian(*locator, 8, 8);
      if (zip64_at > record_at - kZip64Locator ||
          record_at - kZip64Locator - zip64_at < kZip64EndRecord) {
        return std::string("el registro final ZIP64 no cabe antes de su localizador");
      }
      auto zip64 = read_exactly(file, zip64_at, kZip64EndRecord);
      if (!zip64 || zip64->compare(0, 4, "PK\x06\x06") != 0) {
        return std::string("el localizador ZIP64 no lleva a un registro final ZIP64");
      }
      if (little_endian(*zip64, 24, 8) != little_endian(*zip64, 32, 8)) {
        return std::string("es parte de un archivo de varios discos");
      }
      const uint64_t count64 = little_endian(*zip64, 32, 8);
      const uint64_t size64 = little_endian(*zip64, 40, 8);
      const uint64_t offset64 = little_endian(*zip64, 48, 8);
      if ((count != 0xFFFF && count != count64) || (size != 0xFFFFFFFF && size != size64) ||
          (offset != 0xFFFFFFFF && offset != offset64)) {
        return std::string("su registro final ZIP64 y el registro final no coinciden");
      }
      count = count64;
      size = size64;
      offset = offset64;
      directory_limit = zip64_at;
    }
  }

  // Checked against the file's real length before anything is allocated.
  if (offset > directory_limit || size > directory_limit - offset) {
    return std::string("su directorio central no cabe en el archivo");
  }
  if (count > size / kDirectoryHeader) {
    return std::string("su directorio central es más corto que sus entradas");
  }
  const std::optional<std::string> directory = read_exactly(file, offset, size_t(size));
  if (!directory) return std::string("su directorio central no se pudo leer");
  std::vector<StoredEntry> entries;
  entries.reserve(size_t(count));
  size_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (directory->size() - at < kDirectoryHeader || directory->compare(at, 4, "PK\x01\x02") != 0) {
      return "la entrada " + std::to_string(i) + " de su directorio central no se pudo leer";
    }
    const std::string_view header = std::string_view(*directory).substr(at);
    const size_t name_size = size_t(little_endian(header, 28, 2));
    const size_t extra_size = size_t(little_endian(header, 30, 2));
    const size_t rest = name_size + extra_size + size_t(little_endian(header, 32, 2));
    if (header.size() - kDirectoryHeader < rest) {
      return "la entrada " + std::to_string(i) + " de su directorio central no se pudo leer";
    }
    StoredEntry entry;
    entry.flags = uint16_t(little_endian(header, 8, 2));
    entry.method = uint16_t(little_endian(header, 10, 2));
    entry.crc = uint32_t(little_endian(header, 16, 4));
    entry.packed = little_endian(header, 20, 4);
    entry.size = little_endian(header, 24, 4);
    entry.header_at = little_endian(header, 42, 4);
    entry.name = std::string(header.substr(kDirectoryHeader, name_size));
    const bool size_marked = entry.size == 0xFFFFFFFF;
    const bool packed_marked = entry.packed == 0xFFFFFFFF;
    const bool offset_marked = entry.header_at == 0xFFFFFFFF;
    if ((size_marked || packed_marked || offset_marked) &&
        !take_zip64_values(header.substr(kDirectoryHeader + name_size, extra_size), entry,
                           size_marked, packed_marked, offset_marked)) {
      return "la entrada " + std::to_string(i) + " no tiene los valores ZIP64 que anuncia";
    }
    entries.push_back(std::move(entry));
    at += kDirectoryHeader + rest;
  }
  // Bytes left after the counted entries would be entries that another reader may count.
  if (at != directory->size()) {
    return std::string("su directorio central tiene más datos que las entradas que cuenta");
  }
  return entries;
}

}  // namespace kir::commands
