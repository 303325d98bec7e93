// The answer to one request: a JSON value or one error text, never both.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/json.hpp"

namespace kir {

namespace files {
class ReadOnlyFile;
}

struct Outcome {
  bool ok = true;
  ordered_json value;  // the answer on success (null when the operation answers nothing)
  std::string error;   // the error text on failure
  // On success, the answer already written as JSON text (large answers such as SQL rows are
  // written directly, without building a JSON tree first). Used instead of `value` when set.
  std::string raw_json;
  // On success, an answer of bytes as they are (a file's contents), when `is_bytes` is set. The
  // page reads them on the bulk path (ipc/bulk.hpp); where an answer can only be JSON they are
  // written as {"$bytes": base64}.
  std::string bytes;
  bool is_bytes = false;
  // The bulk kind of those bytes: "bytes" (a file's contents) or "rows" (a select's binary rows).
  const char* bytes_kind = "bytes";
  // On success, an answer of bytes that are still in their file, open for reading: the window
  // copies them from there into the memory it hands to the page (the kernel copies, with no
  // buffer of ours in between); elsewhere read_answer_file (core/file_answer.hpp) reads them.
  std::shared_ptr<const files::ReadOnlyFile> bytes_file;
  // On success, a song that the page's media element may read where it lies (its resolved path).
  // The window lets its web view load that one file before the answer goes out; where it cannot,
  // the answer's "url" becomes null.
  std::string media_file;

  static Outcome success(ordered_json v = nullptr) {
    return Outcome{true, std::move(v), {}, {}, {}, false, "bytes", {}, {}};
  }
  static Outcome success_raw(std::string json_text) {
    return Outcome{true, nullptr, {}, std::move(json_text), {}, false, "bytes", {}, {}};
  }
  static Outcome success_bytes(std::string data, const char* kind = "bytes") {
    return Outcome{true, nullptr, {}, {}, std::move(data), true, kind, {}, {}};
  }
  static Outcome success_file(std::shared_ptr<const files::ReadOnlyFile> file) {
    Outcome outcome{true, nullptr, {}, {}, {}, true, "bytes", {}, {}};
    outcome.bytes_file = std::move(file);
    return outcome;
  }
  static Outcome failure(std::string text) {
    return Outcome{false, nullptr, std::move(text), {}, {}, false, "bytes", {}, {}};
  }
};

// Delivers an Outcome to whoever sent the request. Called exactly once, from any thread.
using Reply = std::function<void(Outcome)>;

}  // namespace kir
