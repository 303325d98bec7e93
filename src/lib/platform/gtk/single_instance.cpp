#include "platform/gtk/single_instance.hpp"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/files.hpp"

namespace kir {
namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
// How long a later start tries to reach a first copy that is still starting.
constexpr int kConnectAttempts = 40;
constexpr auto kConnectPause = std::chrono::milliseconds(50);

bool ask_to_raise(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const char request[] = "raise\n";
      bool sent = ::write(fd, request, sizeof request - 1) == ssize_t(sizeof request - 1);
      ::close(fd);
      return sent;
    }
    ::close(fd);
    std::this_thread::sleep_for(kConnectPause);
  }
  return false;
}

gboolean on_incoming(GSocketService*, GSocketConnection*, GObject*, gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  gtk_window_deiconify(window);
  gtk_window_present(window);
  return FALSE;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& data_dir) {
  if (files::create_folders(data_dir)) return;  // no folder: nothing to share with another copy
  const std::string sep = files::separator();
  socket_path_ = data_dir + sep + kSocketName;
  const std::string lock_path = data_dir + sep + kLockName;
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;  // the lock cannot be taken: the program starts as before
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lock_fd_ = fd;
    return;
  }
  int code = errno;
  ::close(fd);
  if (code != EWOULDBLOCK) return;
  other_ = true;
  ask_to_raise(socket_path_);
}

SingleInstance::~SingleInstance() {
  if (service_ != nullptr) {
    g_socket_service_stop(service_);
    g_object_unref(service_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::raise_on_request(GtkWindow* window) {
  if (lock_fd_ < 0 || service_ != nullptr) return;
  // A socket file left by a copy that was killed: this copy holds the lock, so it is no one's.
  ::unlink(socket_path_.c_str());
  GSocketAddress* address = g_unix_socket_address_new(socket_path_.c_str());
  service_ = g_socket_service_new();
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    g_clear_error(&error);
  }
  g_object_unref(address);
  g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), window);
  g_socket_service_start(service_);
}

}  // namespace kir
