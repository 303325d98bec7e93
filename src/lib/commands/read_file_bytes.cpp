#include <array>
#include <string_view>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/file_answer.hpp"
#include "core/files.hpp"

namespace kir::commands {

namespace {

// "0," to "255,": each byte's number with the comma that follows it.
struct ByteTexts {
  std::array<std::array<char, 4>, 256> text;
  std::array<unsigned char, 256> length;
  ByteTexts() {
    for (int b = 0; b < 256; ++b) {
      std::string s = std::to_string(b) + ",";
      length[b] = static_cast<unsigned char>(s.size());
      for (size_t i = 0; i < s.size(); ++i) text[b][i] = s[i];
    }
  }
};

}  // namespace

// Answers the whole file as a JSON array of its byte values, written straight as JSON text, or
// (binary) as the bytes themselves.
Outcome read_file_bytes(const std::string& path, bool binary) {
  static const ByteTexts bytes;
  if (contains_nul(path)) return nul_in_path();
  if (binary) return file_bytes_answer(path);
  auto file = files::read_whole(path);
  if (!file.ok()) return Outcome::failure(file.error.text());

  std::string answer = "[";
  answer.reserve(file.value->size() * 4 + 2);
  for (char c : *file.value) {
    unsigned char b = static_cast<unsigned char>(c);
    answer.append(bytes.text[b].data(), bytes.length[b]);
  }
  if (answer.size() > 1) answer.pop_back();  // the comma after the last number
  answer.push_back(']');
  return Outcome::success_raw(std::move(answer));
}

}  // namespace kir::commands
