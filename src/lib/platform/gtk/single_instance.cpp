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

constexpr char kRaiseRequest[] = "raise\n";

// Asks the copy that holds the folder to show its window. The request is sent without SIGPIPE:
// should the first copy close the connection before it reads, the send fails with EPIPE instead
// of ending this process, and the first copy was reached all the same (it raises its window on
// every connection). So a connection that was accepted counts as asked, whatever the send does.
bool ask_to_raise(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      ssize_t sent;
      do {
        sent = ::send(fd, kRaiseRequest, sizeof kRaiseRequest - 1, MSG_NOSIGNAL);
      } while (sent < 0 && errno == EINTR);
      ::close(fd);
      return true;
    }
    ::close(fd);
    std::this_thread::sleep_for(kConnectPause);
  }
  return false;
}

// One request being read in the first copy: the connection stays open until the later start's
// request (or its end) has been read, so the later start never writes into a closed socket.
struct RaiseRequest {
  GSocketConnection* connection;
  GtkWindow* window;
  char buffer[sizeof kRaiseRequest];
};

void on_request_read(GObject* stream, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<RaiseRequest*>(data);
  g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
  gtk_window_deiconify(request->window);
  gtk_window_present(request->window);
  g_io_stream_close(G_IO_STREAM(request->connection), nullptr, nullptr);
  g_object_unref(request->connection);
  g_object_unref(request->window);
  delete request;
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* request = new RaiseRequest{
      G_SOCKET_CONNECTION(g_object_ref(connection)), GTK_WINDOW(g_object_ref(data)), {}};
  // Read without blocking the window: the answer comes back on the main loop.
  g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), request->buffer,
                            sizeof request->buffer, G_PRIORITY_DEFAULT, nullptr, on_request_read,
                            request);
  return TRUE;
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
