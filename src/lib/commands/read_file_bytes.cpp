#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "commands/commands.hpp"
#include "commands/file_io.hpp"
#include "commands/path_text.hpp"
#include "core/system_error.hpp"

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

// Answers the whole file as a JSON array of its byte values, written straight as JSON text.
Outcome read_file_bytes(const std::string& path) {
  static const ByteTexts bytes;
  if (contains_nul(path)) return nul_in_path();
  UniqueFd file(open_file(path.c_str(), O_RDONLY));
  if (!file.valid()) return Outcome::failure(system_error_text(errno));

  std::string answer = "[";
  struct stat info;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    answer.reserve(size_t(info.st_size) * 4 + 2);
  }
  char buffer[64 * 1024];
  for (;;) {
    long count = read_some(file.get(), buffer, sizeof buffer);
    if (count < 0) return Outcome::failure(system_error_text(errno));
    if (count == 0) break;
    for (long i = 0; i < count; ++i) {
      unsigned char b = static_cast<unsigned char>(buffer[i]);
      answer.append(bytes.text[b].data(), bytes.length[b]);
    }
  }
  if (answer.size() > 1) answer.pop_back();  // the comma after the last number
  answer.push_back(']');
  return Outcome::success_raw(std::move(answer));
}

}  // namespace kir::commands
