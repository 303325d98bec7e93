// Small pieces of plain file input and output shared by the file commands.
#pragma once

#include <cstddef>

namespace kir::commands {

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and answers 0 or the errno of a failed close (a late write error shows up here).
  int close();

 private:
  int fd_;
};

// Opens `path` like open(2), retrying when a signal interrupts the call.
int open_file(const char* path, int flags, unsigned mode = 0);

// Writes all `size` bytes, resuming after partial and interrupted writes. Answers 0 or an errno.
int write_all(int fd, const char* data, size_t size);

// Reads up to `size` bytes, retrying interrupted reads. Answers the count (0 at the end) or -1.
long read_some(int fd, char* data, size_t size);

}  // namespace kir::commands
