// Small helpers around libzip shared by the two ZIP commands.
#pragma once

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/files.hpp"

namespace kir::commands {

// The text of a libzip error code, as the archive reader and writer word it.
std::string zip_error_text(int code);

// The text of the last error of an open archive.
std::string zip_archive_error_text(zip_t* archive);

// A failure of the archive reader or writer, led by its kind: "invalid Zip archive: " (not an
// archive, a damaged directory, a repeated name), "unsupported Zip archive: " (a compression
// method or an encryption it does not read, a password it would need) or "i/o error: " followed
// by the system's error text.
std::string zip_failure_text(const zip_error_t* error);

// An archive opened for reading through the file layer (so that every path and refusal is the
// layer's), which also tells where the reader reads: between watch() and first_read() it keeps
// the offset of the first byte the reader asked for. unzip_file uses it to see that the reader
// finds an entry's local header where our own reading of the directory puts it.
class ReadArchive {
 public:
  explicit ReadArchive(const std::string& path);
  ~ReadArchive();
  ReadArchive(const ReadArchive&) = delete;
  ReadArchive& operator=(const ReadArchive&) = delete;

  // Opens the archive with the reader's consistency checks; answers "" or the failure's text.
  std::string open();
  zip_t* archive() const { return archive_; }

  void watch() {
    watching_ = true;
    first_read_.reset();
  }
  // The offset of the first read since watch(), if any, and the end of the watch.
  std::optional<uint64_t> first_read() {
    watching_ = false;
    return first_read_;
  }

 private:
  static zip_int64_t serve(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);

  files::ReadOnlyFile file_;
  zip_t* archive_ = nullptr;
  zip_error_t error_;
  uint64_t position_ = 0;
  bool watching_ = false;
  std::optional<uint64_t> first_read_;
};

}  // namespace kir::commands
