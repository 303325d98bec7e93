/*
 * Turns the JSON arguments of a command into C++ values and throws when they do not fit. The free
 * functions judge one value and throw DecodeError, saying what came and what was expected. Args
 * looks keys up in one request and names the key and command in its ArgumentError. Paths pass
 * through stages: changed_path relies on path for the form of the text, then asks the grants
 * whether the change is allowed.
 */
#include "commands/args.hpp"

#include "core/files.hpp"

namespace kir::commands {

std::string value_kind(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer";
    case json::value_t::number_float:
      return "floating point";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "unsupported value";
  }
}

// Strings are dumped, so they appear quoted and escaped; the number 5 reads as integer `5`, while
// a list or an object gives just its kind, without contents.
std::string describe_value(const json& value) {
  if (value.is_string()) return "string " + value.dump();
  if (value.is_boolean() || value.is_number()) return value_kind(value) + " `" + value.dump() + "`";
  return value_kind(value);
}

std::string decode_text(const json& value) {
  if (!value.is_string()) {
    throw DecodeError("invalid type: " + describe_value(value) + ", expected a string");
  }
  return value.get<std::string>();
}

// Both bounds are inclusive. With min 0 and max 255, 300 is an "invalid value", while 3.0 is an
// "invalid type" because a float is refused even when whole.
int64_t decode_integer(const json& value, int64_t min, int64_t max, const char* type_name) {
  if (value.is_number_integer() || value.is_number_unsigned()) {
    // Tested before the conversion to int64_t, which would turn 2^63 into a negative number that
    // might pass the range check.
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)) {
      throw DecodeError("invalid value: " + describe_value(value) + ", expected " + type_name);
    }
    int64_t n = value.get<int64_t>();
    if (n >= min && n <= max) return n;
    throw DecodeError("invalid value: " + describe_value(value) + ", expected " + type_name);
  }
  throw DecodeError("invalid type: " + describe_value(value) + ", expected " + type_name);
}

bool decode_bool(const json& value) {
  if (!value.is_boolean()) {
    throw DecodeError("invalid type: " + describe_value(value) + ", expected a boolean");
  }
  return value.get<bool>();
}

// Each field is read as soon as it is found, so when a later one throws, the earlier ones have
// already been read. Unknown keys of an object are ignored, but a list must match the field count
// exactly.
void decode_record(const json& value, const char* record_name,
                   std::initializer_list<Field> fields) {
  if (value.is_object()) {
    for (const Field& field : fields) {
      auto it = value.find(field.name);
      if (it == value.end()) throw DecodeError(std::string("missing field `") + field.name + "`");
      field.read(*it);
    }
    return;
  }
  if (value.is_array()) {
    // A record may also come as the list of its fields, in the order they are declared.
    size_t index = 0;
    for (const Field& field : fields) {
      // With three fields and two values, the first two are read and the third throws "invalid
      // length 2".
      if (index >= value.size()) {
        throw DecodeError("invalid length " + std::to_string(value.size()) + ", expected struct " +
                          record_name + " with " + std::to_string(fields.size()) + " elements");
      }
      field.read(value[index++]);
    }
    if (index != value.size()) {
      throw DecodeError("invalid length " + std::to_string(value.size()) + ", expected " +
                        std::to_string(fields.size()) + " elements in sequence");
    }
    return;
  }
  throw DecodeError("invalid type: " + describe_value(value) + ", expected struct " + record_name);
}

Args::Args(std::string_view command, const json& request, const Settings& settings,
           const Grants* grants)
    : command_(command), request_(request), settings_(settings), grants_(grants) {}

std::string Args::path(const char* key) const {
  std::string value = text(key);
  // An empty path names nothing: the system answers it ("No such file or directory").
  if (value.empty()) return value;
  // System calls end a path at the first NUL, so they would act on a shorter path than the one
  // checked.
  if (value.find('\0') != std::string::npos) throw PathRefusal("la ruta contiene un carácter nulo");
  if (!files::is_absolute(value)) throw PathRefusal(not_absolute_text(value));
  return value;
}

std::string Args::changed_path(const char* key, Change change) const {
  std::string value = path(key);
  // An empty path skips the grants check, as it names nothing to change.
  if (value.empty()) return value;
  if (auto refused = grants().check(value, change)) throw PathRefusal(*refused);
  return value;
}

const Grants& Args::grants() const {
  // Nothing granted: no folder and no file of grants.
  static const Grants none({}, std::string());
  // Without a grants object the check still runs, against the empty list.
  return grants_ != nullptr ? *grants_ : none;
}

// A key present with a null value is returned as it is; an absent key, or a request that is not an
// object, throws.
const json& Args::find(const char* key) const {
  if (request_.is_object()) {
    auto it = request_.find(key);
    if (it != request_.end()) return *it;
  }
  throw ArgumentError(rejection(key, "command " + command_ + " missing required key " + key));
}

std::string Args::rejection(std::string_view key, std::string_view detail) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ +
         "`: " + std::string(detail);
}

}  // namespace kir::commands
