/*
 * Hands large answers to the page by two routes. A body is copied into a sealed memfd under a
 * fresh token, and send_answer_to_page passes its descriptor to the web-process extension. If the
 * extension does not confirm, on_answer_sent reads the body back and puts it in the BulkStore,
 * from which serve_bulk_answer streams it when the page fetches it. A SharedAnswer carries an open
 * descriptor that on_answer_sent closes, so each sealed answer has to be sent exactly once.
 */
#include "platform/gtk/bulk_scheme.hpp"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "ipc/page.hpp"

namespace kir {
namespace {

void refuse(WebKitURISchemeRequest* request, const char* why) {
  std::cerr << "[host] respuesta en bloque rechazada: " << why << std::endl;
  GError* error =
      g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "la respuesta ya no está disponible");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

// False means the request is still unanswered and the caller must handle it; true means it was
// finished here, even when that was with an error.
bool serve_bulk_answer(WebKitURISchemeRequest* request, WebKitWebView* view, BulkStore& store,
                       const std::string& nonce) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto token = uri != nullptr ? page::bulk_token(uri) : std::nullopt;
  if (!token) return false;

  const char* page_url = webkit_uri_scheme_request_get_web_view(request) == view
                             ? webkit_web_view_get_uri(view)
                             : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* sent_nonce =
      headers ? soup_message_headers_get_one(headers, page::kNonceHeader) : nullptr;
  if (!page::bulk_fetch_allowed(page_url ? page_url : "", origin, sent_nonce, nonce)) {
    refuse(request, "no viene de la página del programa");
    return true;
  }
  // Taking comes after the check because it uses the body up: a refused request must not cost the
  // page its answer.
  auto body = store.take(*token);
  if (!body) {
    refuse(request, "dirección desconocida, ya leída o caducada");
    return true;
  }

  // The stream reads the body where it is: no copy on the way to the web view.
  auto* data = new std::string(std::move(body->data));
  GBytes* bytes = g_bytes_new_with_free_func(
      data->data(), data->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, data);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, std::string_view(body->kind) == "json"
                                                            ? "application/json"
                                                            : "application/octet-stream");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  return true;
}

void sweep_bulk_answers_periodically(std::shared_ptr<BulkStore> store) {
  // The timer holds its own shared_ptr, so the store lives as long as the timer does. Sweeps run
  // on the default main loop.
  g_timeout_add_seconds_full(
      G_PRIORITY_LOW, 5,
      [](gpointer p) -> gboolean {
        (*static_cast<std::shared_ptr<BulkStore>*>(p))->sweep();
        return G_SOURCE_CONTINUE;
      },
      new std::shared_ptr<BulkStore>(std::move(store)),
      [](gpointer p) { delete static_cast<std::shared_ptr<BulkStore>*>(p); });
}

}  // namespace kir

// ---- Shared memory to the web-process extension ----

namespace kir {
namespace {

constexpr const char* kExtensionFile = "libkir-page-extension.so";

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    // One write may take only part of the data, say 3 of 8 bytes, so the loop goes on with the
    // other 5.
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The body back from the sealed memory, for the scheme's fetch.
std::optional<std::string> read_back(int fd, size_t size) {
  std::string data(size, '\0');
  size_t done = 0;
  while (done < size) {
    // pread names its own offset. After the writing, the descriptor's position is at the end,
    // where a plain read would find nothing. An early end of data counts as a failure, so a short
    // body is not returned.
    const ssize_t got = pread(fd, data.data() + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<size_t>(got);
  }
  return data;
}

struct Sending {
  SharedAnswer answer;
  std::shared_ptr<BulkStore> store;
  std::function<void(const std::string&)> done;
};

void on_answer_sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  GVariant* mapped = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  // No reply, a reply of another type and a false one all count as not taken. This is read before
  // the unref below because the variant belongs to the reply.
  const bool taken_there = mapped != nullptr &&
                           g_variant_is_of_type(mapped, G_VARIANT_TYPE_BOOLEAN) &&
                           g_variant_get_boolean(mapped);
  if (reply) g_object_unref(reply);
  if (error) g_error_free(error);
  SharedAnswer& answer = sending->answer;
  std::string framed;
  if (taken_there) {
    framed = frame_bulk_reply(answer.id, answer.token, answer.kind, true);
  } else {
    auto body = read_back(answer.fd, answer.size);
    // put returns the token the store knows the body by, and the page must be given that one
    // instead of answer.token.
    framed = body ? frame_bulk_reply(answer.id,
                                     sending->store->put(BulkBody{std::move(*body), answer.kind}),
                                     answer.kind)
                  : page::frame_answer(answer.id, Outcome::failure("la respuesta no se pudo leer"));
  }
  close(answer.fd);
  sending->done(framed);
  g_object_unref(source);
}

}  // namespace

namespace {

bool seal(int fd) {
  // This works only on a memfd made with MFD_ALLOW_SEALING and must follow the last write.
  // F_SEAL_SEAL stops the set of seals from being changed later.
  return fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
}

// Copies `size` bytes of the file into the memory in the kernel, up to the file's end when it
// shrank meanwhile; answers how many, or nothing when a copy fails.
std::optional<size_t> copy_from_file(int into, int from, size_t size) {
  off_t offset = 0;
  while (size_t(offset) < size) {
    // sendfile advances offset by what it copied and leaves the source's own file position alone.
    // If a 10-byte file is cut to 6 bytes meanwhile, the call at offset 6 returns 0 and the result
    // is 6.
    const ssize_t sent = sendfile(into, from, &offset, size - size_t(offset));
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return std::nullopt;
    if (sent == 0) break;
  }
  return size_t(offset);
}

}  // namespace

// On failure body keeps its data and can still be served another way; on success it is left empty,
// with its buffer released.
std::optional<SharedAnswer> seal_answer(const json& id, BulkBody& body) {
  const int fd = memfd_create("kir-bulk", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::nullopt;
  if (!write_all(fd, body.data.data(), body.data.size()) || !seal(fd)) {
    close(fd);
    return std::nullopt;
  }
  SharedAnswer answer{id, page::new_nonce(), body.kind, fd, body.data.size()};
  std::string().swap(body.data);
  return answer;
}

std::optional<SharedAnswer> seal_file_answer(const json& id, const files::ReadOnlyFile& file) {
  if (file.native_handle() < 0) return std::nullopt;
  const int fd = memfd_create("kir-bulk", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::nullopt;
  const auto copied = copy_from_file(fd, int(file.native_handle()), size_t(file.size()));
  if (!copied || !seal(fd)) {
    close(fd);
    return std::nullopt;
  }
  // The size is the count really copied, which is below file.size() when the file shrank.
  return SharedAnswer{id, page::new_nonce(), "bytes", fd, *copied};
}

void send_answer_to_page(WebKitWebView* view, SharedAnswer answer, std::shared_ptr<BulkStore> store,
                         std::function<void(const std::string&)> done) {
  GUnixFDList* fds = g_unix_fd_list_new();
  // The list keeps a duplicate, so answer.fd stays open for a possible read back and still has to
  // be closed by us.
  const bool appended = g_unix_fd_list_append(fds, answer.fd, nullptr) >= 0;
  // g_variant_new takes varargs, so the casts must match t (64 bits) and u (32 bits). The answer
  // is read here, before it is moved into Sending.
  GVariant* parameters = g_variant_new("(sstu)", answer.token.c_str(), answer.kind,
                                       guint64(answer.size), guint32(store->lifetime().count()));
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list("kir-bulk", parameters, fds);
  g_object_unref(fds);
  auto* sending = new Sending{std::move(answer), std::move(store), std::move(done)};
  if (!appended) {
    // No descriptor to send: the extension refuses the message and the scheme serves the body.
    g_object_unref(g_object_ref_sink(message));
    message = webkit_user_message_new("kir-bulk", nullptr);
  }
  // Keeps the view alive until on_answer_sent, which releases this reference.
  g_object_ref(view);
  webkit_web_view_send_message_to_page(view, message, nullptr, on_answer_sent, sending);
}

std::string web_extensions_folder() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe == nullptr) return "";
  gchar* bin = g_path_get_dirname(exe);
  g_free(exe);
  std::string found;
  // The build folder is tried first, and a folder counts only if it holds the extension file. From
  // /usr/bin the second entry becomes /usr/lib/kir-tavelin-desktop/web-extensions.
  for (const char* relative : {"web-extensions", "../lib/kir-tavelin-desktop/web-extensions"}) {
    gchar* folder = g_build_filename(bin, relative, nullptr);
    gchar* file = g_build_filename(folder, kExtensionFile, nullptr);
    const bool there = g_file_test(file, G_FILE_TEST_IS_REGULAR);
    g_free(file);
    if (there) {
      gchar* canonical = g_canonicalize_filename(folder, nullptr);
      found = canonical;
      g_free(canonical);
    }
    g_free(folder);
    if (!found.empty()) break;
  }
  g_free(bin);
  return found;
}

}  // namespace kir
