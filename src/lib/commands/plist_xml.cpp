// The XML form of a property list, read with expat (which loads no external entity and guards
// against entity expansion).
#include <expat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "commands/plist_tree.hpp"

namespace kir::commands {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day last, so month lengths follow one formula. For
  // 2001-01-01, y becomes 2000, era 5, yoe 0 and doy 306, which gives 5 * 146097 + 306 - 719468 =
  // 11323 days.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// A container whose end tag has not come yet. Its members wait here because each container needs
// one unbroken range in PlistTree::children, and nested containers write theirs first.
struct Open {
  uint32_t node;
  std::vector<uint32_t> items;
};

// Builds the tree from expat's events. Scalars other than booleans are gathered as text between
// start and end, then converted by finish_leaf; containers stay on `stack` until they close. Each
// finished node goes through place, which checks where it stands and hands it to the innermost
// open container or makes it the root.
struct Reader {
  PlistTree& tree;
  XML_Parser parser;
  std::vector<Open> stack;
  bool have_root = false;
  bool capturing = false;
  PlistKind leaf = PlistKind::other;
  std::string text;
  std::string error;

  // The first reason is kept, because expat may still deliver an end event after the stop and that
  // could fail again.
  void fail(const std::string& why) {
    if (error.empty()) error = why;
    XML_StopParser(parser, XML_FALSE);
  }

  uint32_t add(PlistNode node) {
    tree.nodes.push_back(node);
    return uint32_t(tree.nodes.size() - 1);
  }

  void place(uint32_t index) {
    if (stack.empty()) {
      if (have_root) return fail("más de un valor en la raíz");
      tree.root = index;
      have_root = true;
      return;
    }
    Open& open = stack.back();
    const bool dict = tree.nodes[open.node].kind == PlistKind::dict;
    const bool is_key = tree.nodes[index].kind == PlistKind::key;
    // An even number of items means a key is due, an odd one its value: with 0 items only a key
    // fits, with 1 only a value.
    if (dict && is_key != (open.items.size() % 2 == 0)) {
      return fail("diccionario mal formado");
    }
    if (!dict && is_key) return fail("clave fuera de un diccionario");
    open.items.push_back(index);
  }

  void start(const char* name) {
    if (capturing) return fail(std::string("elemento inesperado: ") + name);
    if (std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) {
      if (stack.size() >= kPlistMaxNesting) {
        return fail("la lista anida más de " + std::to_string(kPlistMaxNesting) + " niveles");
      }
      PlistNode node;
      node.kind = name[0] == 'd' ? PlistKind::dict : PlistKind::array;
      // The node is made now but placed at its end tag, when its members are known.
      stack.push_back(Open{add(node), {}});
      return;
    }
    if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
      PlistNode node;
      node.kind = PlistKind::boolean;
      node.flag = name[0] == 't';
      place(add(node));
      leaf = PlistKind::boolean;
      capturing = true;  // nothing may stand inside
      text.clear();
      return;
    }
    static constexpr std::pair<const char*, PlistKind> leaves[] = {
        {"key", PlistKind::key},   {"string", PlistKind::string}, {"integer", PlistKind::integer},
        {"real", PlistKind::real}, {"date", PlistKind::date},     {"data", PlistKind::data}};
    for (const auto& [leaf_name, kind] : leaves) {
      if (std::strcmp(name, leaf_name) == 0) {
        leaf = kind;
        capturing = true;
        text.clear();
        return;
      }
    }
    // The wrapper is not pushed on the stack, so its end tag falls through `end` with no effect,
    // and a list without it is read the same way.
    if (std::strcmp(name, "plist") == 0 && stack.empty() && !have_root) return;
    fail(std::string("elemento desconocido: ") + name);
  }

  void end(const char* name) {
    if (capturing) {
      capturing = false;
      // A boolean was already placed at its start tag; finishing it here would add it twice.
      if (leaf != PlistKind::boolean) finish_leaf();
      return;
    }
    if ((std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) && !stack.empty()) {
      // Expat refuses mismatched tags, so the top of the stack is the element being closed. It is
      // popped before place runs, so that the container lands in its parent and not in itself.
      Open open = std::move(stack.back());
      stack.pop_back();
      PlistNode& node = tree.nodes[open.node];
      if (node.kind == PlistKind::dict && open.items.size() % 2 != 0) {
        return fail("diccionario mal formado");
      }
      // Inner containers have already written their ranges: for [a, [b, c]] the inner array takes
      // entries 0 and 1, and the outer one starts at 2 with a count of 2.
      node.first = uint32_t(tree.children.size());
      node.count =
          uint32_t(node.kind == PlistKind::dict ? open.items.size() / 2 : open.items.size());
      tree.children.insert(tree.children.end(), open.items.begin(), open.items.end());
      place(open.node);
    }
  }

  void finish_leaf() {
    PlistNode node;
    node.kind = leaf;
    switch (leaf) {
      case PlistKind::key:
      case PlistKind::string:
        node.text = uint32_t(tree.texts.size());
        node.length = uint32_t(text.size());
        tree.texts += text;
        break;
      case PlistKind::integer: {
        const char* begin = text.c_str();
        while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
        // The base is given outright, since automatic detection would read "010" as octal 8
        // instead of 10.
        const bool hex = std::strncmp(begin, "0x", 2) == 0 || std::strncmp(begin, "-0x", 3) == 0;
        char* stop = nullptr;
        errno = 0;
        node.integer = std::strtoll(begin, &stop, hex ? 16 : 10);
        if (stop == begin) return fail("entero no válido: " + text);
        // Out of range, strtoll answers the nearest limit: "9223372036854775808" gives
        // 9223372036854775807 with the flag false, which tells it from a true maximum.
        node.flag = errno != ERANGE;
        break;
      }
      case PlistKind::real: {
        char* stop = nullptr;
        node.number = std::strtod(text.c_str(), &stop);
        if (stop == text.c_str()) return fail("número no válido: " + text);
        break;
      }
      case PlistKind::date: {
        long long y;
        unsigned mo, d, h, mi, s;
        if (std::sscanf(text.c_str(), " %lld-%u-%uT%u:%u:%uZ", &y, &mo, &d, &h, &mi, &s) != 6 ||
            mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
          return fail("fecha no válida: " + text);
        }
        const int64_t unix_seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
        // Moves the origin from 1970 to 2001, 11323 days of 86400 seconds later:
        // 2001-01-02T00:00:00Z is 978393600 - 978307200 = 86400.
        node.number = double(unix_seconds - 978307200);
        break;
      }
      default:
        break;  // data: its bytes are not needed
    }
    place(add(node));
  }
};

}  // namespace

bool read_xml_plist(std::string_view bytes, PlistTree& tree, std::string& error) {
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                 XML_ParserFree);
  if (!parser) {
    error = "sin memoria para el lector XML";
    return false;
  }
  Reader reader{tree, parser.get(), {}, false, false, PlistKind::other, {}, {}};
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char**) {
        static_cast<Reader*>(data)->start(name);
      },
      [](void* data, const XML_Char* name) { static_cast<Reader*>(data)->end(name); });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
    Reader* r = static_cast<Reader*>(data);
    // Expat may split one run of text over several calls, so pieces are appended; text between
    // elements is dropped.
    if (r->capturing) r->text.append(s, size_t(length));
  });

  // Fed in pieces: expat takes an int length.
  constexpr size_t kPiece = 16 << 20;
  bool ok = true;
  // The final piece must be marked as last, or expat would not report a document cut short. Empty
  // input still makes one call, with n = 0, and so gets expat's own error.
  for (size_t at = 0; ok;) {
    const size_t n = std::min(kPiece, bytes.size() - at);
    const bool last = at + n == bytes.size();
    ok = XML_Parse(parser.get(), bytes.data() + at, int(n), last) == XML_STATUS_OK;
    at += n;
    if (last) break;
  }
  // The reader's reason comes first: after a stop, expat's own code says only that parsing was
  // aborted.
  if (!ok || !reader.error.empty()) {
    error = !reader.error.empty()
                ? reader.error
                : std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " (línea " +
                      std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")";
    return false;
  }
  // Well-formed XML can still hold no value, as "<plist/>" does, and tree.root would then name no
  // node.
  if (!reader.have_root) {
    error = "la lista no tiene ningún valor";
    return false;
  }
  return true;
}

}  // namespace kir::commands
