// The files of the key-value store: one JSON object per file in the application data folder,
// written with two-space indentation, owner-only, and replaced atomically.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace kir {

// A store file larger than this is neither read nor written: settings are small, and the whole
// file is read at the start and written after every change.
inline constexpr size_t kMaxStoreFileBytes = 16 * 1024 * 1024;
// Values nested deeper than this are refused (two-space indentation makes a deeply nested value
// grow with the square of its depth on disk).
inline constexpr size_t kMaxStoreNesting = 64;

// Nothing when `name` may name a store file: a plain file name, not empty, without a path
// separator, "..", or a NUL. Otherwise the text of the refusal.
std::optional<std::string> store_name_problem(const std::string& name);

// What reading a store file gave: its object (empty when the file does not exist), or an error
// text naming the file (unreadable, larger than kMaxStoreFileBytes, not JSON, nested past
// kMaxStoreNesting, or JSON that is not an object).
struct StoreRead {
  bool ok = true;
  ordered_json data = ordered_json::object();
  std::string error;
};
StoreRead read_store_file(const std::string& path);

// Writes `data` to `path` through a temporary file in the same folder: written, flushed to disk,
// then renamed over the old file, so that a crash leaves either the old or the new contents.
// The file is created with mode 0600. Creates the folder when it is missing. A text larger than
// kMaxStoreFileBytes is not written. Nothing on success, otherwise the error text naming the file.
std::optional<std::string> write_store_file(const std::string& path, const ordered_json& data);

// The text written for a store: the object with two-space indentation.
std::string store_file_text(const ordered_json& data);

}  // namespace kir
