#include "platform/gtk/bulk_scheme.hpp"

#include <iostream>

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
  webkit_uri_scheme_response_set_content_type(response, std::string_view(body->kind) == "bytes"
                                                            ? "application/octet-stream"
                                                            : "application/json");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  return true;
}

void sweep_bulk_answers_periodically(std::shared_ptr<BulkStore> store) {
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
