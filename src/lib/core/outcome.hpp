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

  static Outcome success(ordered_json v = nullptr) { return Outcome{true, std::move(v), {}}; }
  static Outcome failure(std::string text) { return Outcome{false, nullptr, std::move(text)}; }
};

// Delivers an Outcome to whoever sent the request. Called exactly once, from any thread.
using Reply = std::function<void(Outcome)>;

}  // namespace kir
