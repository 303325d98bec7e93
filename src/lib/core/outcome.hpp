// The answer to one request: a JSON value or one error text, never both.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "core/json.hpp"

namespace kir {

struct Outcome {
  bool ok = true;
  ordered_json value;  // the answer on success (null when the operation answers nothing)
  std::string error;   // the error text on failure
  // On success, the answer already written as JSON text (large answers such as SQL rows are
  // written directly, without building a JSON tree first). Used instead of `value` when set.
  std::string raw_json;

  static Outcome success(ordered_json v = nullptr) { return Outcome{true, std::move(v), {}, {}}; }
  static Outcome success_raw(std::string json_text) {
    return Outcome{true, nullptr, {}, std::move(json_text)};
  }
  static Outcome failure(std::string text) { return Outcome{false, nullptr, std::move(text), {}}; }
};

// Delivers an Outcome to whoever sent the request. Called exactly once, from any thread.
using Reply = std::function<void(Outcome)>;

}  // namespace kir
