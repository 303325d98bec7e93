// Apple property lists, XML or binary, read into one flat tree of values.
//
// Both forms are read by our own code (expat for the XML form): the library's values need
// negative integers told apart from large ones and dates far from 2001, and a whole library
// of tens of thousands of tracks is read in a fraction of the time a general tree of
// separately allocated nodes takes. Nesting is limited, so that no file can exhaust the stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kir::commands {

enum class PlistKind : uint8_t {
  dict,
  array,
  key,
  string,
  integer,
  real,
  boolean,
  date,
  data,
  other
};

struct PlistNode {
  PlistKind kind = PlistKind::other;
  bool flag = false;    // boolean: its value; integer: within the signed 64-bit range
  uint32_t first = 0;   // dict and array: first entry in PlistTree::children
  uint32_t count = 0;   // dict: entries (key, value) pairs; array: elements
  uint32_t text = 0;    // key and string: offset in PlistTree::texts
  uint32_t length = 0;  // key and string: length in bytes (UTF-8)
  int64_t integer = 0;  // integer
  double number = 0;    // real; date: seconds since 2001-01-01 00:00:00 UTC
};

class PlistTree {
 public:
  std::vector<PlistNode> nodes;    // nodes[root] is the list's top value
  std::vector<uint32_t> children;  // dict: key, value, key, value...; array: elements
  std::string texts;               // the characters of every key and string
  uint32_t root = 0;

  const PlistNode& node(uint32_t index) const { return nodes[index]; }
  std::string_view text_of(const PlistNode& n) const {
    return std::string_view(texts).substr(n.text, n.length);
  }
  // The value under `key` in the dictionary `dict` (the last one when a key repeats), or none.
  std::optional<uint32_t> find(uint32_t dict, std::string_view key) const;
  // The dictionary's values, or the array's elements, in their order.
  std::vector<uint32_t> values(uint32_t container) const;
};

inline constexpr size_t kPlistMaxNesting = 512;

// Reads an XML or binary property list. Answers false with the reason in `error` when it is
// neither, is damaged, or nests more than kPlistMaxNesting levels.
bool read_plist(std::string_view bytes, PlistTree& tree, std::string& error);

// The two readers behind read_plist.
bool read_xml_plist(std::string_view bytes, PlistTree& tree, std::string& error);
bool read_binary_plist(std::string_view bytes, PlistTree& tree, std::string& error);

}  // namespace kir::commands
