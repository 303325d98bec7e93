// Watches one folder with inotify, for the tests that check how a command opens the files in it
// (how often, and whether for writing).
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kir::testing {

class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 ||
        ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
      throw std::runtime_error("inotify");
    }
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The events on the folder's files since the last call: the file's name and the event's mask.
  std::vector<std::pair<std::string, uint32_t>> events() {
    std::vector<std::pair<std::string, uint32_t>> out;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return out;
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && !(event->mask & IN_ISDIR)) out.emplace_back(event->name, event->mask);
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

  // How many events of `kind` came for the file `name` (from the events since the last call).
  static size_t count(const std::vector<std::pair<std::string, uint32_t>>& events,
                      const std::string& name, uint32_t kind) {
    size_t n = 0;
    for (const auto& [file, mask] : events) n += file == name && (mask & kind) ? 1 : 0;
    return n;
  }

 private:
  int fd_ = -1;
};

}  // namespace kir::testing
