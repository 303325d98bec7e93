// The sizes the two ZIP commands agree on: what zip_files packs, unzip_file unpacks. A backup
// archive holds "app.db" (one entry, at most kLargestZipEntry bytes) and "config.json" (at most
// 16 MiB, the settings store's own limit), so both fit in kLargestZipContents with room to spare.
#pragma once

#include <cstdint>

namespace kir::commands {

// The largest entry zip_files writes: its sizes are never written as ZIP64 values.
inline constexpr uint64_t kLargestZipEntry = 0xFFFFFFFFull;

// The most bytes the entries of one archive hold in all, before compression (8 GiB): zip_files
// refuses sources that pass it, and unzip_file accepts every archive within it.
inline constexpr uint64_t kLargestZipContents = uint64_t(8) << 30;
inline constexpr const char* kLargestZipContentsText = "8 GiB";

// The most bytes one byte of Deflate data can yield: a match of 258 bytes costs at least two bits
// (a one-bit length code and a one-bit distance code), so no Deflate stream grows more than 1032
// times. An entry that declares more than this times its compressed size cannot be what it says;
// no real archive, however well its data compresses (the zeroed free pages of a database reach
// about 1030 times), is refused by it.
inline constexpr uint64_t kLargestDeflateGrowth = 1032;

}  // namespace kir::commands
