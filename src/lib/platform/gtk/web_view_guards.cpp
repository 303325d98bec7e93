#include "platform/gtk/web_view_guards.hpp"

#include <iostream>

namespace kir::web_view_guards {
namespace {

// Written once before the page loads, then only read (on the main thread).
std::string& page_policy() {
  static std::string policy;
  return policy;
}

// The page draws its own menus; the engine's (reload, inspect, open a link elsewhere) never shows.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return TRUE;
}

// Nothing the page needs asks for a device, the location or notifications.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  std::cerr << "[host] permiso rechazado: " << G_OBJECT_TYPE_NAME(request) << std::endl;
  webkit_permission_request_deny(request);
  return TRUE;
}

// The program saves files only through its own commands, never as the engine's downloads.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::cerr << "[host] descarga rechazada: " << (uri ? uri : "") << std::endl;
  webkit_download_cancel(download);
}

}  // namespace

void set_page_policy(std::string policy) {
  page_policy() = std::move(policy);
}

void add_page_headers(WebKitURISchemeResponse* response, const char* mime) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", page_policy().c_str());
  // With headers of its own the response takes its type from them: a style sheet without one
  // is not applied.
  soup_message_headers_append(headers, "Content-Type", mime);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
}

void refuse_engine_extras(WebKitWebView* view, WebKitWebContext* context) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace kir::web_view_guards
