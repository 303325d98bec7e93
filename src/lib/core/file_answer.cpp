#include "core/file_answer.hpp"

#include <memory>

#include "core/files.hpp"

namespace kir {

Outcome file_bytes_answer(const std::string& path) {
  auto file = std::make_shared<files::ReadOnlyFile>(path);
  if (!file->error() && file->size() > 0 && file->size() <= files::kLargestRead) {
    return Outcome::success_file(std::move(file));
  }
  // Anything else (a refusal, a size the system does not know) is read as a whole-file read
  // reads it, so that its answer and texts are that read's.
  auto whole = files::read_whole(path);
  if (!whole.ok()) return Outcome::failure(whole.error.text());
  return Outcome::success_bytes(std::move(*whole.value));
}

void read_answer_file(Outcome& outcome) {
  if (!outcome.ok || !outcome.bytes_file) return;
  const auto file = std::move(outcome.bytes_file);
  // The size it had when it was opened: a file that grew meanwhile gives what it held then, one
  // that shrank what is left.
  std::string bytes(size_t(file->size()), '\0');
  size_t used = 0;
  while (used < bytes.size()) {
    const int64_t got = file->read_at(used, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      outcome = Outcome::failure("la respuesta no se pudo leer");
      return;
    }
    if (got == 0) break;
    used += size_t(got);
  }
  bytes.resize(used);
  outcome.bytes = std::move(bytes);
}

}  // namespace kir
