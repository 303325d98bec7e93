// Reads a command's named arguments from the request's JSON object, with the rejection texts
// the interface relies on: "invalid args `KEY` for command `NAME`: DETAIL".
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/grants.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"

namespace kir::commands {

// A value of the wrong shape, with the reader's description of the mismatch.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An argument that could not be read; `what()` is the whole rejection text.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decoders of plain values; each throws DecodeError naming what it found and what it expected.
std::string decode_text(const json& value);
int64_t decode_integer(const json& value, int64_t min, int64_t max, const char* type_name);
bool decode_bool(const json& value);

// One field of a record: its name and how to read it.
struct Field {
  const char* name;
  std::function<void(const json&)> read;
};

// Reads a record given as an object of its fields, or as an array of them in declaration order.
// Members it does not name are ignored.
void decode_record(const json& value, const char* record_name, std::initializer_list<Field> fields);

// How the JSON reader names a value it did not expect: "integer `5`", "null", "a map"...
std::string describe_value(const json& value);

// The kind of a value alone, without the value: "integer", "string", "map"... For inputs that
// may hold a secret.
std::string value_kind(const json& value);

template <class T, class Decode>
std::vector<T> decode_list(const json& value, Decode decode_item) {
  if (!value.is_array()) {
    throw DecodeError("invalid type: " + describe_value(value) + ", expected a sequence");
  }
  std::vector<T> items;
  items.reserve(value.size());
  for (const auto& item : value) items.push_back(decode_item(item));
  return items;
}

class Args {
 public:
  // Without `grants`, every change of a file is refused.
  Args(std::string_view command, const json& request, const Settings& settings,
       const Grants* grants = nullptr);

  // The settings the host runs with (the mail relay, the sender, the test root).
  const Settings& settings() const { return settings_; }

  // Reads the argument `key` with `decode`; a missing key or a decoding failure becomes an
  // ArgumentError with the whole rejection text.
  template <class Decode>
  auto get(const char* key, Decode decode) const -> decltype(decode(std::declval<const json&>())) {
    const json& value = find(key);
    try {
      return decode(value);
    } catch (const DecodeError& e) {
      throw ArgumentError(rejection(key, e.what()));
    }
  }

  std::string text(const char* key) const { return get(key, decode_text); }

  // True only when the argument `key` is given as the boolean true (an optional switch).
  bool flag(const char* key) const {
    auto it = request_.is_object() ? request_.find(key) : request_.end();
    return it != request_.end() && it->is_boolean() && it->get<bool>();
  }

  // The text argument `key` as an absolute path; a relative one is refused ("La ruta no es
  // absoluta: …"). An empty one is left to the system, which finds nothing there.
  std::string path(const char* key) const;

  // The path argument `key` that the command changes in that way, refused unless granted.
  std::string changed_path(const char* key, Change change) const;

  // What the page may change.
  const Grants& grants() const;

 private:
  const json& find(const char* key) const;
  std::string rejection(std::string_view key, std::string_view detail) const;

  std::string command_;
  const json& request_;
  const Settings& settings_;
  const Grants* grants_;
};

// A refusal answered as it stands (a path outside the granted folders, a relative path).
class PathRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kir::commands
