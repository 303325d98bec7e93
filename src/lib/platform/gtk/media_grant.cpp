/*
 * Sends a file path to the page's web process as a user message and reduces the asynchronous reply
 * to one bool. A heap-allocated Sending carries the callback across the wait; on_sent calls it and
 * frees it.
 */
#include "platform/gtk/media_grant.hpp"

namespace kir {
namespace {

struct Sending {
  std::function<void(bool)> done;
};

void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  auto* sending = static_cast<Sending*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // The parameters belong to the reply, so they are read before its unref; an error or another
  // type counts as false.
  GVariant* kept = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  const bool confirmed = kept != nullptr && g_variant_is_of_type(kept, G_VARIANT_TYPE_BOOLEAN) &&
                         g_variant_get_boolean(kept);
  if (reply) g_object_unref(reply);
  if (error) g_error_free(error);
  sending->done(confirmed);
  delete sending;
  g_object_unref(source);
}

}  // namespace

void let_page_load_media(WebKitWebView* view, const std::string& path,
                         std::function<void(bool)> done) {
  WebKitUserMessage* message =
      webkit_user_message_new("kir-media", g_variant_new_string(path.c_str()));
  // Keeps the view alive until on_sent releases it, even if its window is destroyed meanwhile.
  g_object_ref(view);
  webkit_web_view_send_message_to_page(view, message, nullptr, on_sent,
                                       new Sending{std::move(done)});
}

}  // namespace kir
