// Runs a piece of a test in a child process: as the user nobody (so that permissions hold even
// when the tests run as root), or under limits the test process itself must not take on.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace kir_test {

// Runs `work` in a child process after `prepare` (which answers false when it cannot be done
// here) and answers what `work` wrote, or nullopt when `prepare` failed.
inline std::optional<std::string> in_child_process(const std::function<bool()>& prepare,
                                                   const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (!prepare()) ::_exit(3);
    std::string out = work();
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
      ssize_t n = ::write(pipe_fds[1], p, left);
      if (n <= 0) ::_exit(4);
      p += n;
      left -= size_t(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) out.append(buffer, size_t(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return out;
}

// Runs `work` as the user nobody in a child process and answers what it wrote, or nullopt
// when the privileges cannot be dropped here. As a non-root user `work` runs in this process.
inline std::optional<std::string> as_unprivileged_user(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  uid_t uid = nobody->pw_uid;
  gid_t gid = nobody->pw_gid;
  return in_child_process(
      [uid, gid] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
               ::geteuid() != 0;
      },
      work);
}

}  // namespace kir_test
