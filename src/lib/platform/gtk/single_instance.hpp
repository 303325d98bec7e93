// One copy of the program per data folder. The first start takes a lock on a file of the data
// folder (held for the life of the process, so a copy that was killed leaves nothing that blocks
// the next start) and listens on a local socket beside it; a later start finds the lock taken,
// asks the running copy through the socket to bring its window to the front, and ends.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace kir {

class SingleInstance {
 public:
  // Tries to become the one running copy for `data_dir`. When another copy holds the folder it
  // is asked to show its window, and `first()` answers false.
  explicit SingleInstance(const std::string& data_dir);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool first() const { return lock_fd_ >= 0 || !other_; }

  // In the first copy: a later start's request raises `window`.
  void raise_on_request(GtkWindow* window);

 private:
  std::string socket_path_;
  int lock_fd_ = -1;
  bool other_ = false;
  GSocketService* service_ = nullptr;
};

}  // namespace kir
