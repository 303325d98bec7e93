// The window sends "kir-media" with one resolved path (a song below a folder the user picked)
// before it answers the page's media_source; the reply (true) says that the media element may now
// load exactly that file. Only the main frame of the program's own page gets files, and only for
// its current document (a reload forgets them); the list is short (the songs of the last few
// plays), oldest first out.
#include "local_loads.hpp"

#include <cstring>
#include <deque>
#include <iostream>
#include <string>

#include "own_page.hpp"

namespace kir_local_loads {
namespace {

constexpr const char* kMessage = "kir-media";
// Far more than the two elements the player keeps (the song playing and the next one ready).
constexpr size_t kMostFiles = 32;

// The files the page's current document was given, resolved paths, newest last.
struct PageFiles {
  std::deque<std::string> files;
};

// The path a file:// address names, or "" when it names none (another host, a bad encoding).
std::string file_path(const char* url) {
  gchar* path = g_filename_from_uri(url, nullptr, nullptr);
  std::string named = path ? path : "";
  g_free(path);
  return named;
}

bool is_file_url(const char* url) {
  char* scheme = url ? g_uri_parse_scheme(url) : nullptr;
  const bool file = scheme != nullptr && g_ascii_strcasecmp(scheme, "file") == 0;
  g_free(scheme);
  return file;
}

PageFiles* files_of(WebKitWebPage* page) {
  return static_cast<PageFiles*>(g_object_get_data(G_OBJECT(page), "kir-media"));
}

// Whether `url` is a file the page's current document was given.
bool given(WebKitWebPage* page, const char* url) {
  PageFiles* kept = files_of(page);
  if (kept == nullptr || !kir_web::is_own_url(webkit_web_page_get_uri(page))) return false;
  const std::string path = file_path(url);
  if (path.empty()) return false;
  for (const std::string& file : kept->files) {
    if (file == path) return true;
  }
  return false;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected, gpointer) {
  const char* url = webkit_uri_request_get_uri(request);
  if (!is_file_url(url)) return FALSE;
  // A redirect never leads to a local file; a load the page's document was not given is refused.
  if (redirected == nullptr && given(page, url)) return FALSE;
  std::cerr << "[web] carga local rechazada: " << (url ? url : "") << std::endl;
  return TRUE;
}

void reply(WebKitUserMessage* message, bool kept) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kMessage, g_variant_new_boolean(kept ? TRUE : FALSE)));
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  PageFiles* kept = files_of(page);
  if (kept == nullptr || parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) ||
      !kir_web::is_own_url(webkit_web_page_get_uri(page))) {
    reply(message, false);
    return TRUE;
  }
  const std::string path = g_variant_get_string(parameters, nullptr);
  if (path.empty() || path[0] != '/') {
    reply(message, false);
    return TRUE;
  }
  kept->files.push_back(path);
  while (kept->files.size() > kMostFiles) kept->files.pop_front();
  reply(message, true);
  return TRUE;
}

// A new document in the main frame (a reload too) starts with no file given.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  if (PageFiles* kept = files_of(page)) kept->files.clear();
}

}  // namespace

void install() {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

void watch_page(WebKitWebPage* page) {
  g_object_set_data_full(G_OBJECT(page), "kir-media", new PageFiles{},
                         [](gpointer p) { delete static_cast<PageFiles*>(p); });
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace kir_local_loads
