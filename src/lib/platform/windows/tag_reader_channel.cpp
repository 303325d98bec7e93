// The tag reader's side of its channel on Windows (core/tag_reader_process.hpp): requests arrive
// on standard input, the client end of the host's pipe, each starting with the value of the
// song's handle, which the host has duplicated into this process; answers go back on standard
// output, the same pipe. The memory limit is the job's, set by the host.
#include <windows.h>

#include <algorithm>

#include "core/tag_reader_process.hpp"

namespace kir::tag_reader::channel {

namespace {

// A request is the handle's value and a few bytes; anything longer is not from the host.
constexpr uint32_t kMaxRequest = 72;

bool read_exactly(char* out, DWORD count) {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  while (count > 0) {
    DWORD got = 0;
    if (!::ReadFile(in, out, count, &got, nullptr) || got == 0) return false;
    out += got;
    count -= got;
  }
  return true;
}

uint64_t number(const char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= uint64_t(uint8_t(bytes[i])) << (8 * i);
  return value;
}

}  // namespace

void limit_this_process() {
  // A crash ends the reader at once instead of showing a dialog that nobody answers.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

std::optional<Request> next() {
  char length_bytes[4];
  if (!read_exactly(length_bytes, 4)) return std::nullopt;
  const uint32_t length = uint32_t(number(length_bytes, 4));
  if (length < 8 || length > kMaxRequest) return std::nullopt;
  std::string message(length, '\0');
  if (!read_exactly(message.data(), length)) return std::nullopt;
  Request request;
  request.file = intptr_t(number(message.data(), 8));
  request.bytes = message.substr(8);
  return request;
}

bool answer(std::string_view bytes) {
  std::string message;
  const uint32_t size = uint32_t(bytes.size());
  for (int i = 0; i < 4; ++i) message.push_back(char((size >> (8 * i)) & 0xFF));
  message += bytes;
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const char* data = message.data();
  DWORD left = DWORD(message.size());
  while (left > 0) {
    DWORD written = 0;
    if (!::WriteFile(out, data, left, &written, nullptr) || written == 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

int64_t read_at(intptr_t file, uint64_t offset, char* data, size_t count) {
  OVERLAPPED at{};
  at.Offset = DWORD(offset & 0xFFFFFFFFu);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD got = 0;
  const DWORD want = DWORD(std::min<size_t>(count, size_t(1) << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(file), data, want, &got, &at)) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return int64_t(got);
}

void close_file(intptr_t file) {
  if (file != -1 && file != 0) ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

}  // namespace kir::tag_reader::channel
