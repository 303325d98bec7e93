/*
 * Fills the flat tree through one of two readers and looks values up in it; a container is a range
 * of `children`, so lookups are plain index arithmetic.
 */
#include "commands/plist_tree.hpp"

namespace kir::commands {

std::optional<uint32_t> PlistTree::find(uint32_t dict, std::string_view key) const {
  const PlistNode& d = nodes[dict];
  if (d.kind != PlistKind::dict) return std::nullopt;
  std::optional<uint32_t> found;
  for (uint32_t i = 0; i < d.count; ++i) {
    const PlistNode& k = nodes[children[d.first + 2 * i]];
    // No early exit, so that a later equal key wins.
    if (text_of(k) == key) found = children[d.first + 2 * i + 1];
  }
  return found;
}

std::vector<uint32_t> PlistTree::values(uint32_t container) const {
  const PlistNode& c = nodes[container];
  std::vector<uint32_t> out;
  if (c.kind == PlistKind::dict) {
    out.reserve(c.count);
    for (uint32_t i = 0; i < c.count; ++i) out.push_back(children[c.first + 2 * i + 1]);
  } else if (c.kind == PlistKind::array) {
    out.assign(children.begin() + c.first, children.begin() + c.first + c.count);
  }
  return out;
}

bool read_plist(std::string_view bytes, PlistTree& tree, std::string& error) {
  tree = PlistTree{};
  // The version digits are not tested here, so "bplist01" is refused by the binary reader instead
  // of being parsed as XML.
  if (bytes.substr(0, 6) == "bplist") return read_binary_plist(bytes, tree, error);
  return read_xml_plist(bytes, tree, error);
}

}  // namespace kir::commands
