// The headless host as a child process, spoken to in JSON lines, for the tests that need a
// process of its own (a session environment, a message that could end the process).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace kir_test {

using kir::json;

// The headless host started by `argv` with exactly the environment `env`, spoken to in JSON
// lines; with `address_space` bytes of address space at most when it is not 0.
class HeadlessProcess {
 public:
  HeadlessProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  rlim_t address_space = 0) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[0]);
      ::close(to_child[1]);
      ::close(from_child[0]);
      ::close(from_child[1]);
      if (address_space != 0) {
        rlimit limit{address_space, address_space};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }

  ~HeadlessProcess() {
    if (in_ >= 0) ::close(in_);
    // The host ends when its input closes; do not wait forever for one that hangs.
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ::close(out_);
        return;
      }
      ::usleep(50 * 1000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
  }

  // Runs one named command; answers {"ok": value} or {"err": text}.
  json invoke(const std::string& cmd, const json& args) {
    json request = {
        {"id", ++next_id_}, {"channel", "invoke"}, {"payload", {{"cmd", cmd}, {"args", args}}}};
    std::string answer = send_line(request.dump());
    if (answer.empty()) return {{"err", "no answer from the host"}};
    json parsed = json::parse(answer);
    parsed.erase("id");
    return parsed;
  }

  // Sends one line as it is and answers the next line the host writes ("" when none comes).
  std::string send_line(const std::string& text,
                        std::chrono::seconds limit = std::chrono::seconds(40)) {
    if (!write_text(text) || !write_text("\n")) return {};
    return read_line(limit);
  }

  // Writes text as it is, without a line break (a long line can be sent in pieces this way);
  // false when the host no longer reads.
  bool write_text(std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

  // The next line the host writes ("" when none comes within `limit`).
  std::string read_line(std::chrono::seconds limit = std::chrono::seconds(40)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) return {};
      char chunk[4096];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, size_t(n));
    }
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int next_id_ = 0;
  std::string buffer_;
};

}  // namespace kir_test
