/*
 * Looks up files by path in a fixed table and unpacks their Brotli data, answering a null pointer
 * or no value on failure.
 */
#include "app/embedded.hpp"

#include <brotli/decode.h>

namespace kir::embedded {

const File* find(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  for (size_t i = 0; i < file_count; ++i) {
    if (path == files[i].path) return &files[i];
  }
  return nullptr;
}

std::optional<std::string> content(const File& file) {
  std::string out(file.size, '\0');
  // Goes in as the room available and comes back as the bytes written, so shorter output also
  // fails.
  size_t size = file.size;
  if (BrotliDecoderDecompress(file.compressed_size, reinterpret_cast<const uint8_t*>(file.data),
                              &size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace kir::embedded
