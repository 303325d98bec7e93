// The tag reader's side of its channel on POSIX systems (core/tag_reader_process.hpp): requests
// arrive on standard input, a local socket, each with the song's descriptor; answers go back on
// the same socket.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/tag_reader_process.hpp"

namespace kir::tag_reader::channel {

namespace {

constexpr int kChannel = 0;
// A request is a few bytes; anything longer is not from the host.
constexpr uint32_t kMaxRequest = 64;

bool read_exactly(char* out, size_t count) {
  while (count > 0) {
    const ssize_t n = ::recv(kChannel, out, count, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += n;
    count -= size_t(n);
  }
  return true;
}

}  // namespace

void limit_this_process() {
  // A crash leaves no core file behind, in whatever folder the program was started from.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
#if !defined(__SANITIZE_ADDRESS__)
  const rlimit memory{rlim_t(kMemoryLimit), rlim_t(kMemoryLimit)};
  ::setrlimit(RLIMIT_AS, &memory);
#endif
  // Ends with the host: a host that dies leaves no reader reading on.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // An answer to a host that is gone fails instead of ending the reader with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
}

std::optional<Request> next() {
  char length_bytes[4];
  iovec part{length_bytes, sizeof length_bytes};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t n;
  do {
    // The length arrives with the descriptor; close-on-exec, though the reader starts nothing.
    n = ::recvmsg(kChannel, &header, MSG_WAITALL | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  Request request;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (request.file < 0) {
        request.file = fd;
      } else {
        ::close(fd);
      }
    }
  }
  if (n != ssize_t(sizeof length_bytes) || request.file < 0) {
    if (request.file >= 0) ::close(int(request.file));
    return std::nullopt;
  }
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(length_bytes[i])) << (8 * i);
  if (length > kMaxRequest) {
    ::close(int(request.file));
    return std::nullopt;
  }
  request.bytes.resize(length);
  if (!read_exactly(request.bytes.data(), length)) {
    ::close(int(request.file));
    return std::nullopt;
  }
  return request;
}

bool answer(std::string_view bytes) {
  std::string message;
  message.reserve(bytes.size() + 4);
  const uint32_t size = uint32_t(bytes.size());
  for (int i = 0; i < 4; ++i) message.push_back(char((size >> (8 * i)) & 0xFF));
  message += bytes;
  const char* data = message.data();
  size_t left = message.size();
  while (left > 0) {
    const ssize_t n = ::send(kChannel, data, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= size_t(n);
  }
  return true;
}

int64_t read_at(intptr_t file, uint64_t offset, char* data, size_t count) {
  ssize_t n;
  do {
    n = ::pread(int(file), data, count, off_t(offset));
  } while (n < 0 && errno == EINTR);
  return int64_t(n);
}

void close_file(intptr_t file) {
  if (file >= 0) ::close(int(file));
}

}  // namespace kir::tag_reader::channel
