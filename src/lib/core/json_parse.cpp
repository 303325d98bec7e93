#include "core/json_parse.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

// Builds the value from the reader's events, with two things the reader's own builder lacks:
// nesting is bounded as each array or object opens (the parse stops there, before anything deeper
// is built), and a member joins its object in constant time. The reader's builder finds a key by
// walking the object's members (the members keep their order), so an object of n members took
// n * n / 2 comparisons, and its filtering builder walked the whole parent after every object it
// closed: an array of a million objects, or an object of a million keys, held the host for hours.
// A repeated key keeps its first place and takes the last value, as the reader's builder does.
class BoundedBuilder final : public nlohmann::json_sax<json> {
 public:
  explicit BoundedBuilder(size_t max_nesting) : max_nesting_(max_nesting) {}

  bool null() override { return add(json(nullptr)); }
  bool boolean(bool value) override { return add(json(value)); }
  bool number_integer(number_integer_t value) override { return add(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(json(value)); }
  bool string(string_t& value) override { return add(json(std::move(value))); }
  bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    detail_ = reader_detail(e.what());
    return false;
  }

  json take() { return std::move(root_); }
  bool too_deep() const { return too_deep_; }
  const std::string& detail() const { return detail_; }

 private:
  using Members = json::object_t::Container;
  // An object's members by key, made once the object is past a few members (below that a walk is
  // quicker than a table).
  static constexpr size_t kWalkedMembers = 16;
  struct Open {
    json* value;
    std::unique_ptr<std::unordered_map<std::string, size_t>> index;
  };

  // Puts the value where the reader is: the whole value, the next element of the open array, or
  // the member of the open object named by the last key. Answers where it now stands.
  json* place(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Open& top = open_.back();
    if (top.value->is_array()) {
      auto& elements = top.value->get_ref<json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    Members& members = top.value->get_ref<json::object_t&>();
    std::optional<size_t> at;
    if (top.index) {
      if (auto found = top.index->find(key_); found != top.index->end()) at = found->second;
    } else {
      for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == key_) {
          at = i;
          break;
        }
      }
    }
    if (at) {
      members[*at].second = std::move(value);
      return &members[*at].second;
    }
    if (top.index) top.index->emplace(key_, members.size());
    members.emplace_back(std::move(key_), std::move(value));
    if (!top.index && members.size() > kWalkedMembers) {
      top.index = std::make_unique<std::unordered_map<std::string, size_t>>();
      for (size_t i = 0; i < members.size(); ++i) top.index->emplace(members[i].first, i);
    }
    return &members.back().second;
  }

  bool add(json value) {
    place(std::move(value));
    return true;
  }

  bool open(json container) {
    if (open_.size() + 1 > max_nesting_) {
      too_deep_ = true;
      return false;
    }
    json* placed = place(std::move(container));
    open_.push_back(Open{placed, nullptr});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  const size_t max_nesting_;
  json root_;
  std::vector<Open> open_;
  std::string key_;
  bool too_deep_ = false;
  std::string detail_;
};

}  // namespace

JsonParse parse_json_bounded(std::string_view text, size_t max_nesting) {
  JsonParse result;
  BoundedBuilder builder(max_nesting);
  // The reader walks the text without recursion and calls the builder for each token.
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder);
  if (parsed) {
    result.value = builder.take();
    return result;
  }
  result.value = nullptr;
  if (builder.too_deep()) {
    result.problem = JsonParse::Problem::too_deep;
  } else {
    // Syntax, and numbers out of range ("1e999").
    result.problem = JsonParse::Problem::syntax;
    result.detail = builder.detail();
  }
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
