#include "core/json_parse.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace kir {
namespace {

// nlohmann's messages begin with "[json.exception.parse_error.101] "; the rest is what matters.
std::string reader_detail(const std::string& what) {
  auto close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

// The UTF-16 code unit of the escape "\uXXXX" that starts at `at`, if one does.
std::optional<unsigned> escaped_unit(const std::string& text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = unsigned(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = unsigned(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = unsigned(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

JsonParse parse_json_bounded(std::string_view text, size_t max_nesting) {
  JsonParse result;
  bool too_deep = false;
  // The reader walks the text without recursion; the callback sees each array and object as it
  // opens, at the depth of its parent, and drops what lies too deep before it is built.
  json::parser_callback_t limit = [&](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        size_t(depth) >= max_nesting) {
      too_deep = true;
      return false;
    }
    return true;
  };
  try {
    result.value = json::parse(text.begin(), text.end(), limit);
  } catch (const json::exception& e) {  // syntax, and numbers out of range ("1e999")
    result.problem = JsonParse::Problem::syntax;
    result.detail = reader_detail(e.what());
    result.value = nullptr;
    return result;
  }
  if (too_deep) result.problem = JsonParse::Problem::too_deep;
  return result;
}

bool nested_deeper_than(const json& value, size_t max_nesting) {
  // The containers still to look into, each with its own level.
  std::vector<std::pair<const json*, size_t>> open{{&value, 1}};
  while (!open.empty()) {
    auto [node, level] = open.back();
    open.pop_back();
    if (!node->is_structured()) continue;
    if (level > max_nesting) return true;
    for (const json& child : *node) {
      if (child.is_structured()) open.emplace_back(&child, level + 1);
    }
  }
  return false;
}

void mend_lone_surrogates(std::string& text) {
  static constexpr char kReplacement[] = "\\ufffd";
  for (size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at)) {
    std::optional<unsigned> unit = escaped_unit(text, at);
    if (!unit) {
      at += 2;  // another escape ("\\", "\n", ...): its second character is not a new one
      continue;
    }
    if (is_high(*unit)) {
      std::optional<unsigned> next = escaped_unit(text, at + 6);
      if (next && is_low(*next)) {
        at += 12;
        continue;
      }
    }
    if (is_high(*unit) || is_low(*unit)) text.replace(at, 6, kReplacement);
    at += 6;
  }
}

}  // namespace kir
