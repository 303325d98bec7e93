// Our own reading of a ZIP archive's central directory, byte for byte: the archive reader hands
// names over as C strings with every NUL made a blank, so a name holding a NUL can be told only
// here. unzip_file compares this reading with the archive reader's, entry by entry, so that both
// read one and the same directory.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kir::commands {

// One entry as its central directory header states it (ZIP64 values taken where the header
// points to them).
struct StoredEntry {
  std::string name;  // exactly as stored, NULs included
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t packed = 0;     // compressed size
  uint64_t size = 0;       // uncompressed size
  uint64_t header_at = 0;  // where its local header begins
};

// The entries in directory order, or why the directory cannot be read unambiguously: no end
// record, more than one end record that could be the archive's, a ZIP64 end record whose counts
// or offsets disagree with the plain one, or a directory that does not fit in the file. Sizes and
// counts are checked against the file's real length before anything is allocated.
std::variant<std::vector<StoredEntry>, std::string> read_central_directory(
    const std::string& archive);

}  // namespace kir::commands
