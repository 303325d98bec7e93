// The host's side of the tag reader on POSIX systems (core/tag_reader_process.hpp): the reader is
// started with posix_spawn on one end of a local socket pair, its standard input; each song's
// descriptor crosses the socket with its request (SCM_RIGHTS), and every wait for an answer is a
// poll with the time that is left.
#include "core/tag_reader_process.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace kir::tag_reader {

namespace {

using Clock = std::chrono::steady_clock;

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// The length prefix of a message.
std::string frame(std::string_view bytes) {
  std::string out;
  const uint32_t size = uint32_t(bytes.size());
  for (int i = 0; i < 4; ++i) out.push_back(char((size >> (8 * i)) & 0xFF));
  out += bytes;
  return out;
}

enum class Wait { ready, timed_out, failed };

// Waits until the socket can be read, or the deadline passes.
Wait wait_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Wait::timed_out;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, int(std::min<int64_t>(left.count() + 1, INT_MAX)));
    if (ready > 0) return Wait::ready;
    if (ready == 0) continue;  // the deadline is checked again above
    if (errno != EINTR) return Wait::failed;
  }
}

// The reader's own end of the pair, moved above the three standard descriptors, so that placing
// it on descriptor 0 in the child really copies it (a copy onto itself would keep close-on-exec).
int above_standard(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

}  // namespace

struct Process::State {
  pid_t pid = -1;
  int socket = -1;
  int error = 0;
  std::string received;  // bytes read from the reader and not yet taken as an answer
};

Process::Process(const std::string& program) : state_(std::make_unique<State>()) {
  int pair[2];
  // Close-on-exec on both ends: no other program this process starts inherits either.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    state_->error = errno;
    return;
  }
  const int child_end = above_standard(pair[1]);
  if (child_end < 0) {
    state_->error = errno;
    close_quietly(pair[0]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  // The channel on standard input, nothing on standard output, the error stream kept for what
  // the reader's libraries may print, and every other descriptor of the host closed.
  ::posix_spawn_file_actions_adddup2(&actions, child_end, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Signals as a fresh program has them, whatever this thread blocks or ignores (SIGPIPE).
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char> name(program.begin(), program.end());
  name.push_back('\0');
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, name.data(), &actions, &attributes, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  ::close(child_end);
  if (failed != 0) {
    state_->error = failed;
    ::close(pair[0]);
    return;
  }
  state_->pid = pid;
  state_->socket = pair[0];
}

Process::~Process() {
  end();
}

int Process::error() const {
  return state_->error;
}

std::optional<std::chrono::nanoseconds> Process::work_time() const {
  if (state_->pid <= 0) return std::nullopt;
  clockid_t clock;
  timespec used{};
  if (::clock_getcpuclockid(state_->pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) {
    return std::nullopt;
  }
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

bool Process::send(intptr_t handle, std::string_view request) {
  if (state_->socket < 0) return false;
  const std::string message = frame(request);
  // The request goes in one message with the descriptor; a few of them are far below what the
  // socket buffers, so the send never waits on the reader.
  iovec part{const_cast<char*>(message.data()), message.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  const int fd = int(handle);
  std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
  ssize_t sent;
  do {
    // No SIGPIPE when the reader is gone: that would end the host.
    sent = ::sendmsg(state_->socket, &header, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == ssize_t(message.size());
}

Exchange Process::receive(Clock::time_point deadline, size_t max_answer, std::string& answer) {
  answer.clear();
  std::string& received = state_->received;
  for (;;) {
    if (received.size() >= 4) {
      uint32_t length = 0;
      for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(received[size_t(i)])) << (8 * i);
      if (length > max_answer) return Exchange::too_large;
      if (received.size() - 4 >= length) {
        answer.assign(received, 4, length);
        received.erase(0, 4 + size_t(length));
        return Exchange::answered;
      }
    }
    if (state_->socket < 0) return Exchange::ended;
    // What is there is read at once; the wait comes only when nothing is. Whatever descriptors
    // the reader might send are dropped by the kernel: recv takes no control data.
    char chunk[1 << 16];
    const ssize_t n = ::recv(state_->socket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      received.append(chunk, size_t(n));
      continue;
    }
    if (n == 0) return Exchange::ended;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Exchange::ended;
    const Wait wait = wait_readable(state_->socket, deadline);
    if (wait == Wait::timed_out) return Exchange::timed_out;
    if (wait == Wait::failed) return Exchange::ended;
  }
}

std::string Process::end() {
  if (state_->pid <= 0) {
    close_quietly(state_->socket);
    state_->socket = -1;
    return "";
  }
  // Killed rather than asked: between songs it holds nothing, and a reader stuck in a song would
  // never hear the question. Killed before its channel closes, so that it never wakes to an end
  // of input and runs its own exit (whatever a sanitizer would report then).
  ::kill(state_->pid, SIGKILL);
  close_quietly(state_->socket);
  state_->socket = -1;
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(state_->pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  state_->pid = -1;
  if (reaped < 0) return "";
  if (WIFSIGNALED(status)) return "la señal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "el código " + std::to_string(WEXITSTATUS(status));
  return "";
}

std::string program_path() {
  std::string executable(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", executable.data(), executable.size());
  if (n <= 0) return kProgramName;
  executable.resize(size_t(n));
  const std::string folder = executable.substr(0, executable.rfind('/') + 1);
  for (const std::string& candidate :
       {folder + kProgramName, folder + "../lib/kir-tavelin-desktop/" + kProgramName}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return folder + kProgramName;  // missing: starting it fails with the system's error
}

}  // namespace kir::tag_reader
