// The binary form of a property list ("bplist00"): a trailer, an offset table and objects that
// refer to their members by index.
#include <cstring>

#include "commands/music_text.hpp"
#include "commands/plist_tree.hpp"

namespace kir::commands {

namespace {

struct Reader {
  std::string_view bytes;
  PlistTree& tree;
  size_t offset_size = 0, ref_size = 0, table = 0, trailer = 0;
  uint64_t count = 0;
  std::vector<uint8_t> open;  // objects being read: a container that holds itself is refused
  // The node already made for each object: an object referred to many times (the writers
  // share equal keys and values) is read once and its node shared.
  std::vector<uint32_t> made;
  std::string error;

  uint64_t big_endian(size_t at, size_t size) const {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
  }

  bool fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }

  // The length that follows a marker whose low half is 0xF: an integer object.
  bool length_at(size_t& pos, uint64_t& length) {
    if (pos >= trailer || (uint8_t(bytes[pos]) >> 4) != 0x1) return fail("longitud no válida");
    const size_t width = size_t(1) << (uint8_t(bytes[pos]) & 0x0F);
    if (width > 8 || pos + 1 + width > trailer) return fail("longitud no válida");
    length = big_endian(pos + 1, width);
    pos += 1 + width;
    return true;
  }

  // Reads object `index` into a new node; answers the node's index through `out`.
  bool object(uint64_t index, size_t depth, uint32_t& out) {
    if (index >= count) return fail("referencia fuera de la tabla");
    if (made[size_t(index)] != kNone) {
      out = made[size_t(index)];
      return true;
    }
    if (depth > kPlistMaxNesting) {
      return fail("la lista anida más de " + std::to_string(kPlistMaxNesting) + " niveles");
    }
    const uint64_t at = big_endian(table + size_t(index) * offset_size, offset_size);
    if (at < 8 || at >= trailer) return fail("desplazamiento fuera del archivo");
    size_t pos = size_t(at);
    const uint8_t marker = uint8_t(bytes[pos++]);
    const uint8_t type = marker >> 4, low = marker & 0x0F;
    PlistNode node;
    switch (type) {
      case 0x0:
        if (low == 0x8 || low == 0x9) {
          node.kind = PlistKind::boolean;
          node.flag = low == 0x9;
        }
        break;
      case 0x1: {
        const size_t width = size_t(1) << low;
        if (width > 16 || pos + width > trailer) return fail("entero no válido");
        node.kind = PlistKind::integer;
        if (width == 16) {
          // 128-bit: within range when the high half only extends the sign of the low half.
          const uint64_t high = big_endian(pos, 8), lowbits = big_endian(pos + 8, 8);
          node.integer = int64_t(lowbits);
          node.flag = (high == 0 && node.integer >= 0) || (high == ~0ull && node.integer < 0);
        } else {
          const uint64_t value = big_endian(pos, width);
          // Widths below 8 are unsigned; 8 bytes are two's complement.
          node.integer = int64_t(value);
          node.flag = true;
        }
        break;
      }
      case 0x2:
      case 0x3: {
        const size_t width = type == 0x3 ? 8 : size_t(1) << low;
        if ((width != 4 && width != 8) || pos + width > trailer) return fail("número no válido");
        const uint64_t bits = big_endian(pos, width);
        double value;
        if (width == 4) {
          float f;
          const uint32_t b32 = uint32_t(bits);
          std::memcpy(&f, &b32, 4);
          value = f;
        } else {
          std::memcpy(&value, &bits, 8);
        }
        node.kind = type == 0x3 ? PlistKind::date : PlistKind::real;
        node.number = value;
        break;
      }
      case 0x4:
        node.kind = PlistKind::data;
        break;
      case 0x5:
      case 0x6: {
        uint64_t length = low;
        if (low == 0x0F && !length_at(pos, length)) return false;
        const uint64_t size = type == 0x6 ? length * 2 : length;
        if (length > trailer || pos + size > trailer) return fail("texto fuera del archivo");
        const std::string_view raw = bytes.substr(pos, size_t(size));
        // The ASCII form holds nothing else when the writer is sound; anything else is made
        // valid UTF-8 rather than passed on broken.
        const std::string text = type == 0x6 ? utf16_to_utf8(raw, true) : valid_utf8(raw);
        node.kind = PlistKind::string;
        node.text = uint32_t(tree.texts.size());
        node.length = uint32_t(text.size());
        tree.texts += text;
        break;
      }
      case 0xA:
      case 0xC:
      case 0xD: {
        uint64_t n = low;
        if (low == 0x0F && !length_at(pos, n)) return false;
        const uint64_t refs = type == 0xD ? n * 2 : n;
        if (n > trailer || refs > (trailer - pos) / ref_size)
          return fail("contenedor fuera del archivo");
        if (open[size_t(index)]) return fail("un contenedor se contiene a sí mismo");
        open[size_t(index)] = 1;
        std::vector<uint32_t> members(static_cast<size_t>(refs));
        for (uint64_t k = 0; k < refs; ++k) {
          if (!object(big_endian(pos + size_t(k) * ref_size, ref_size), depth + 1,
                      members[size_t(k)])) {
            return false;
          }
        }
        open[size_t(index)] = 0;
        if (type == 0xD) {
          // Keys first, then values: stored as key, value pairs; a key must be a string.
          node.kind = PlistKind::dict;
          node.first = uint32_t(tree.children.size());
          node.count = uint32_t(n);
          for (uint64_t k = 0; k < n; ++k) {
            // A key is a string node (which may also stand as a value elsewhere).
            if (tree.nodes[members[size_t(k)]].kind != PlistKind::string) {
              return fail("clave que no es texto");
            }
            tree.children.push_back(members[size_t(k)]);
            tree.children.push_back(members[size_t(n + k)]);
          }
        } else {
          node.kind = PlistKind::array;
          node.first = uint32_t(tree.children.size());
          node.count = uint32_t(n);
          tree.children.insert(tree.children.end(), members.begin(), members.end());
        }
        break;
      }
      default:
        break;  // uids and reserved markers: kept as values of no use here
    }
    tree.nodes.push_back(node);
    out = uint32_t(tree.nodes.size() - 1);
    made[size_t(index)] = out;
    return true;
  }

  static constexpr uint32_t kNone = UINT32_MAX;
};

}  // namespace

bool read_binary_plist(std::string_view bytes, PlistTree& tree, std::string& error) {
  Reader reader{bytes, tree, 0, 0, 0, 0, 0, {}, {}, {}};
  if (bytes.size() < 8 + 32 || bytes.substr(0, 8) != "bplist00") {
    error = "lista binaria no válida";
    return false;
  }
  reader.trailer = bytes.size() - 32;
  reader.offset_size = uint8_t(bytes[reader.trailer + 6]);
  reader.ref_size = uint8_t(bytes[reader.trailer + 7]);
  reader.count = reader.big_endian(reader.trailer + 8, 8);
  const uint64_t top = reader.big_endian(reader.trailer + 16, 8);
  const uint64_t table = reader.big_endian(reader.trailer + 24, 8);
  if (reader.offset_size < 1 || reader.offset_size > 8 || reader.ref_size < 1 ||
      reader.ref_size > 8 || reader.count == 0 || table > reader.trailer ||
      reader.count > (reader.trailer - table) / reader.offset_size || top >= reader.count) {
    error = "tabla de la lista binaria no válida";
    return false;
  }
  reader.table = size_t(table);
  reader.open.assign(size_t(reader.count), 0);
  reader.made.assign(size_t(reader.count), Reader::kNone);
  if (!reader.object(top, 1, tree.root)) {
    error = reader.error;
    return false;
  }
  return true;
}

}  // namespace kir::commands
