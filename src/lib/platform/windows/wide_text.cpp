#include "platform/windows/wide_text.hpp"

namespace kir::windows {

std::wstring wide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    char32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    bool valid = length > 0 && lead < 0xF5 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms and values past U+10FFFF are not text: each of their bytes becomes U+FFFD.
    if (valid) {
      valid = (length == 1) || (length == 2 && code >= 0x80) || (length == 3 && code >= 0x800) ||
              (length == 4 && code >= 0x10000 && code <= 0x10FFFF);
    }
    if (!valid) {
      out.push_back(L'\xFFFD');
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(wchar_t(0xD800 + (code >> 10)));
      out.push_back(wchar_t(0xDC00 + (code & 0x3FF)));
    } else if (code >= 0xDC00 && code <= 0xDFFF && !out.empty() && out.back() >= 0xD800 &&
               out.back() <= 0xDBFF) {
      // Two lone halves written one after the other would make a pair, so that two texts name
      // one file: the second half is not taken as text.
      out.push_back(L'\xFFFD');
    } else {
      out.push_back(wchar_t(code));  // a lone surrogate's three bytes come back as that unit
    }
    i += length;
  }
  return out;
}

std::string narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = char32_t(text[i]);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      ++i;
    }
    if (code < 0x80) {
      out.push_back(char(code));
    } else if (code < 0x800) {
      out.push_back(char(0xC0 | (code >> 6)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(char(0xE0 | (code >> 12)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (code >> 18)));
      out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace kir::windows
