// The song mail's payload and the small text rules of its message.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "commands/args.hpp"
#include "commands/mail.hpp"
#include "core/base64.hpp"

namespace kir::commands {

namespace {

// A wrong type raises DecodeError with only its kind in the text; the field is not named.
std::string text_of(const json& value) {
  if (!value.is_string())
    throw DecodeError("invalid type: " + value_kind(value) + ", expected a string");
  return value.get<std::string>();
}

// Only integers stored as such pass: 587 is taken, while 587.0 and "587" are refused. Zero passes,
// as it lies within the range.
uint16_t port_of(const json& value) {
  if (!value.is_number_integer() && !value.is_number_unsigned()) {
    throw DecodeError("invalid type: " + value_kind(value) + ", expected u16");
  }
  // The unsigned branch compares as uint64_t, because a number above the int64_t range would turn
  // negative if read as signed. The signed branch has to refuse negatives as well.
  if (value.is_number_unsigned() ? value.get<uint64_t>() > 65535
                                 : (value.get<int64_t>() < 0 || value.get<int64_t>() > 65535)) {
    throw DecodeError("invalid value: integer out of range, expected u16");
  }
  return static_cast<uint16_t>(value.get<int64_t>());
}

// The order is a contract: an index here is also the case number in the `read` switch of
// decode_mail_args and the position in the array form. A new or moved field has to change in all
// of them, along with the count of 7.
const char* const kFields[] = {"smtp_password", "smtp_port",       "to_email",           "subject",
                               "body",          "attachment_path", "attachment_filename"};

}  // namespace

// Both payload forms go through the same `read`, so the type rules cannot differ between them. The
// first fault in field order ends the decoding. In an object, keys other than the seven are
// ignored, whereas an array has to have exactly seven elements.
EnviarMusicaArgs decode_mail_args(const json& value) {
  EnviarMusicaArgs args;
  auto read = [&args](int index, const json& field) {
    switch (index) {
      case 0:
        args.smtp_password = text_of(field);
        break;
      case 1:
        args.smtp_port = port_of(field);
        break;
      case 2:
        args.to_email = text_of(field);
        break;
      case 3:
        args.subject = text_of(field);
        break;
      case 4:
        args.body = text_of(field);
        break;
      case 5:
        args.attachment_path = text_of(field);
        break;
      case 6:
        args.attachment_filename = text_of(field);
        break;
    }
  };
  if (value.is_object()) {
    for (int i = 0; i < 7; ++i) {
      auto it = value.find(kFields[i]);
      if (it == value.end()) throw DecodeError(std::string("missing field `") + kFields[i] + "`");
      read(i, *it);
    }
    return args;
  }
  if (value.is_array()) {
    if (value.size() != 7) {
      throw DecodeError("invalid length " + std::to_string(value.size()) +
                        ", expected struct EnviarMusicaArgs with 7 elements");
    }
    for (int i = 0; i < 7; ++i) read(i, value[i]);
    return args;
  }
  throw DecodeError("invalid type: " + value_kind(value) + ", expected struct EnviarMusicaArgs");
}

std::string attachment_content_type(const std::string& path) {
  std::string lower = path;
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // the bytes of a non-ASCII path would be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string m4a = ".m4a";
  bool is_m4a =
      lower.size() >= m4a.size() && lower.compare(lower.size() - m4a.size(), m4a.size(), m4a) == 0;
  return is_m4a ? "audio/mp4" : "audio/mpeg";
}

namespace {

// Bytes compare as unsigned, so those of 0x80 and above, such as UTF-8 letters, do not count as
// control characters.
bool has_space_or_control(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

// Throws on the first fault found, so the order of the checks decides the text: "@" alone gives
// "missing user". The domain needs no dot, so "ana@localhost" passes.
void check_address(const std::string& address) {
  if (address.empty()) throw std::invalid_argument("missing address");
  if (has_space_or_control(address)) throw std::invalid_argument("invalid character in address");
  if (address.find_first_of("<>()[]\\,;:\"") != std::string::npos) {
    throw std::invalid_argument("invalid character in address");
  }
  size_t at = address.find('@');
  if (at == std::string::npos) throw std::invalid_argument("missing domain or user");
  if (address.find('@', at + 1) != std::string::npos)
    throw std::invalid_argument("more than one at sign");
  if (at == 0) throw std::invalid_argument("missing user");
  if (at + 1 == address.size()) throw std::invalid_argument("missing domain");
  // The checks above leave at least one byte after the at sign, which front() and back() below
  // need.
  const std::string domain = address.substr(at + 1);
  if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos) {
    throw std::invalid_argument("invalid domain");
  }
}

}  // namespace

std::string recipient_address(const std::string& to_email) {
  if (to_email.find_first_of("\r\n") != std::string::npos)
    throw std::invalid_argument("line break in mailbox");
  size_t open = to_email.find('<');
  size_t close = to_email.find('>');
  if (open == std::string::npos && close == std::string::npos) {
    // Text made only of blanks ends up empty here: the first erase clears it, and the second
    // starts at npos + 1, which is 0. check_address then reports the missing address.
    std::string bare = to_email;
    bare.erase(0, bare.find_first_not_of(' '));
    bare.erase(bare.find_last_not_of(' ') + 1);
    check_address(bare);
    return bare;
  }
  if (open == std::string::npos || close == std::string::npos || close < open ||
      to_email.find('<', open + 1) != std::string::npos ||
      to_email.find('>', close + 1) != std::string::npos) {
    throw std::invalid_argument("unbalanced angle bracket");
  }
  // Only blanks may follow the closing bracket. The display name before the opening one is not
  // looked at here; to_header deals with it.
  if (to_email.find_first_not_of(' ', close + 1) != std::string::npos) {
    throw std::invalid_argument("text after the address");
  }
  std::string address = to_email.substr(open + 1, close - open - 1);
  check_address(address);
  return address;
}

namespace {

// Line breaks become blanks, so that no text can add a header.
std::string flattened(const std::string& text) {
  std::string flat = text;
  for (char& c : flat) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return flat;
}

// The blank counts as printable but the tab does not. Empty text passes.
bool printable_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

// RFC 2047 encoded words of the text: each within 75 characters (45 bytes of text), never
// splitting a UTF-8 sequence, joined by `separator`.
std::string encoded_words(const std::string& text, const std::string& separator) {
  std::string words;
  size_t start = 0;
  while (start < text.size()) {
    // 45 bytes give 60 base64 characters, and with the 12 of "=?utf-8?b?" and "?=" a word is 72
    // long.
    size_t end = std::min(text.size(), start + 45);
    // Steps back while the next word would begin with a continuation byte. With 44 ASCII letters
    // and then "é", end goes from 45 to 44 and the whole "é" opens the next word. Stopping at
    // start + 1 keeps the outer loop advancing even on malformed text.
    while (end < text.size() && end > start + 1 &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    if (!words.empty()) words += separator;
    words += "=?utf-8?b?" + base64_encode(std::string_view(text).substr(start, end - start)) + "?=";
    start = end;
  }
  return words;
}

std::string quoted_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string trimmed_blanks(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A quoted display name without its quotes and escapes; any other name as it stands.
std::string unquoted(const std::string& name) {
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
  std::string out;
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    // A backslash drops out and the character after it is kept, but only if that character comes
    // before the closing quote; otherwise the backslash itself stays.
    if (name[i] == '\\' && i + 2 < name.size()) ++i;
    out += name[i];
  }
  return out;
}

// The dot is not in the set, so a name such as "Dr. Ana" gets quoted by to_header.
bool plain_words(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == ' ' || c == '-' || c == '_' || c == '\'' || c == '!' ||
           c == '#' || c == '$' || c == '%' || c == '&' || c == '*' || c == '+' || c == '/' ||
           c == '=' || c == '?' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}' ||
           c == '~';
  });
}

// The RFC 2231 form of a text: UTF-8 bytes outside the attribute characters as %XX.
std::string percent_encoded(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The percent sign, the asterisk and the apostrophe are left out of the set because they have
    // a meaning of their own in the RFC 2231 form. "é" becomes "%C3%A9".
    if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// One parameter of a header value: quoted when plain ASCII; else encoded words in the plain
// parameter and the RFC 2231 sections ("name*0*=UTF-8''...", "name*1*=...") after it, each on a
// folded line of its own.
std::string parameter(const std::string& name, const std::string& value) {
  if (printable_ascii(value)) return "; " + name + "=" + quoted_string(value);
  std::string out = ";\r\n " + name + "=\"" + encoded_words(value, "\r\n ") + "\"";
  const std::string encoded = percent_encoded(value);
  size_t start = 0;
  for (int section = 0; start < encoded.size(); ++section) {
    size_t end = std::min(encoded.size(), start + 60);
    // Never cut through a %XX triple.
    if (end < encoded.size()) {
      // Each '%' in the encoded text begins a triple, since a percent sign in the name is itself
      // written "%25". So looking at the last two characters is enough: with a triple at 58 to 60,
      // end falls from 60 to 58. Moving back at most 2 of 60 still leaves progress.
      if (encoded[end - 1] == '%')
        end -= 1;
      else if (end >= 2 && encoded[end - 2] == '%')
        end -= 2;
    }
    out += ";\r\n " + name + "*" + std::to_string(section) + "*=";
    // The charset is given once, in section 0; the asterisk before the equals sign marks each
    // section as percent-encoded.
    if (section == 0) out += "UTF-8''";
    out += encoded.substr(start, end - start);
    start = end;
  }
  return out;
}

}  // namespace

std::string header_text(const std::string& text) {
  // Flattening comes before the test, as a line break would otherwise make plain ASCII text fail
  // it and be encoded.
  std::string flat = flattened(text);
  if (printable_ascii(flat)) return flat;
  return encoded_words(flat, " ");
}

std::string to_header(const std::string& to_email) {
  const std::string flat = flattened(to_email);
  size_t open = flat.find('<');
  if (open == std::string::npos) return flat;
  const std::string name = unquoted(trimmed_blanks(flat.substr(0, open)));
  const std::string address = flat.substr(open);
  if (name.empty()) return address;
  // This test has to precede the next two, whose forms are meant for ASCII names only.
  if (!printable_ascii(name)) return encoded_words(name, "\r\n ") + " " + address;
  if (plain_words(name)) return name + " " + address;
  return quoted_string(name) + " " + address;
}

AttachmentHeaders attachment_headers(const std::string& content_type, const std::string& filename) {
  const std::string flat = flattened(filename);
  return {content_type + parameter("name", flat), "attachment" + parameter("filename", flat)};
}

}  // namespace kir::commands
