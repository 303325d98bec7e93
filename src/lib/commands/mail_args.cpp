// The song mail's payload and the small text rules of its message.
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "commands/args.hpp"
#include "commands/mail.hpp"
#include "core/base64.hpp"

namespace kir::commands {

namespace {

std::string text_of(const json& value) {
  if (!value.is_string())
    throw DecodeError("invalid type: " + value_kind(value) + ", expected a string");
  return value.get<std::string>();
}

uint16_t port_of(const json& value) {
  if (!value.is_number_integer() && !value.is_number_unsigned()) {
    throw DecodeError("invalid type: " + value_kind(value) + ", expected u16");
  }
  if (value.is_number_unsigned() ? value.get<uint64_t>() > 65535
                                 : (value.get<int64_t>() < 0 || value.get<int64_t>() > 65535)) {
    throw DecodeError("invalid value: integer out of range, expected u16");
  }
  return static_cast<uint16_t>(value.get<int64_t>());
}

const char* const kFields[] = {"smtp_password", "smtp_port",       "to_email",           "subject",
                               "body",          "attachment_path", "attachment_filename"};

}  // namespace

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
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string m4a = ".m4a";
  bool is_m4a =
      lower.size() >= m4a.size() && lower.compare(lower.size() - m4a.size(), m4a.size(), m4a) == 0;
  return is_m4a ? "audio/mp4" : "audio/mpeg";
}

namespace {

bool has_space_or_control(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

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
  if (to_email.find_first_not_of(' ', close + 1) != std::string::npos) {
    throw std::invalid_argument("text after the address");
  }
  std::string address = to_email.substr(open + 1, close - open - 1);
  check_address(address);
  return address;
}

std::string header_text(const std::string& text) {
  std::string flat = text;
  for (char& c : flat) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  bool ascii =
      std::all_of(flat.begin(), flat.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
  if (ascii) return flat;
  // Encoded words stay within 75 characters: 45 bytes each, never splitting a UTF-8 sequence.
  std::string words;
  size_t start = 0;
  while (start < flat.size()) {
    size_t end = std::min(flat.size(), start + 45);
    while (end < flat.size() && (static_cast<unsigned char>(flat[end]) & 0xC0) == 0x80) --end;
    if (!words.empty()) words += ' ';
    words += "=?utf-8?b?" + base64_encode(std::string_view(flat).substr(start, end - start)) + "?=";
    start = end;
  }
  return words;
}

}  // namespace kir::commands
