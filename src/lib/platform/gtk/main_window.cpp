// The WebKitGTK side of the page protocol (ipc/page.hpp): the custom scheme, the message
// handler, the injected script and the navigation policy. What the protocol is lives there;
// this file only speaks WebKitGTK.
#include "platform/gtk/main_window.hpp"

#include <webkit2/webkit2.h>

#include <iostream>
#include <string>
#include <variant>

#include "app/embedded.hpp"
#include "core/file_answer.hpp"
#include "ipc/bulk.hpp"
#include "ipc/content_policy.hpp"
#include "ipc/message.hpp"
#include "ipc/page.hpp"
#include "platform/gtk/bulk_scheme.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/media_grant.hpp"
#include "platform/gtk/page_relay.hpp"
#include "platform/gtk/web_view_guards.hpp"

namespace kir {
namespace {

struct WindowState {
  Host* host = nullptr;
  WebKitWebView* view = nullptr;
  std::string nonce;  // proves that a message comes from the script we put in our own page
  // The large answers waiting for the page to fetch them (shared with replies still running).
  std::shared_ptr<BulkStore> bulk = std::make_shared<BulkStore>();
};

// Serves the embedded interface files under kir://app/, and the bulk answers.
void serve_app_file(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (serve_bulk_answer(request, state->view, *state->bulk, state->nonce)) return;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const embedded::File* file = uri != nullptr && page::is_own_url(uri)
                                   ? embedded::find(webkit_uri_scheme_request_get_path(request))
                                   : nullptr;
  std::optional<std::string> body = file ? embedded::content(*file) : std::nullopt;
  if (!body) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no existe: %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* text = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(
      text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, file->mime);
  web_view_guards::add_page_headers(response, file->mime);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers one message of the page with its framed answer text.
void answer_message(JSCContext* context, WebKitScriptMessageReply* reply, const std::string& text) {
  JSCValue* result = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
}

// One message from the page (its JSON text); answered once, on the main thread. Nothing may
// leave this callback as an exception (it would cross WebKit's C frames and end the program):
// memory that runs out on the way answers the message with a refusal.
gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer data);

gboolean read_and_handle(JSCValue* value, WebKitScriptMessageReply* reply, WindowState* state) {
  JSCContext* context = jsc_value_get_context(value);
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  const char* page_url = webkit_web_view_get_uri(state->view);
  std::variant<page::Request, page::Refused> read = page::Refused{};
  try {
    read = page::read_message(page_url ? page_url : "", text ? text : "", state->nonce);
  } catch (const std::exception&) {
    json id = text ? message_id(text) : json(nullptr);
    read = page::Refused{id.is_number_unsigned() ? id : json(nullptr),
                         "[host] mensaje rechazado: no hubo memoria para leerlo"};
  }
  g_free(text);
  if (auto* refused = std::get_if<page::Refused>(&read)) {
    std::cerr << refused->log_line << std::endl;
    answer_message(context, reply, page::frame_refusal(*refused));
    return TRUE;
  }
  auto& request = std::get<page::Request>(read);

  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  g_object_ref(state->view);
  state->host->handle(
      request.channel, std::move(request.payload),
      [context, reply, view = state->view, id = request.id, bulk = state->bulk](Outcome outcome) {
        auto finish = [context, reply, view](const std::string& framed) {
          answer_message(context, reply, framed);
          webkit_script_message_reply_unref(reply);
          g_object_unref(context);
          g_object_unref(view);
        };
        // A song the media element may read where it lies: the web process is told of it first,
        // and the page gets its address only once that load will pass.
        if (outcome.ok && !outcome.media_file.empty()) {
          auto pending = std::make_shared<Outcome>(std::move(outcome));
          run_on_main_thread([pending, view, id, finish] {
            let_page_load_media(view, pending->media_file, [pending, id, finish](bool let) {
              if (!let) {
                std::cerr << "[host] el reproductor leerá una copia: la vista web no dejó cargar "
                          << pending->media_file << std::endl;
                pending->value["url"] = nullptr;
              }
              finish(page::frame_answer(id, *pending));
            });
          });
          return;
        }
        // A large answer goes to the page's process as sealed shared memory when it can.
        std::optional<SharedAnswer> shared;
        if (outcome.ok && outcome.bytes_file) {
          shared = seal_file_answer(id, *outcome.bytes_file);
          if (!shared) read_answer_file(outcome);
        }
        if (!shared && goes_bulk(outcome)) {
          BulkBody body = bulk_body_of(std::move(outcome));
          shared = seal_answer(id, body);
          if (!shared) outcome = outcome_of(std::move(body));
        }
        if (shared) {
          auto answer = std::make_shared<SharedAnswer>(std::move(*shared));
          run_on_main_thread([answer, view, bulk, finish] {
            send_answer_to_page(view, std::move(*answer), bulk, finish);
          });
          return;
        }
        auto framed =
            std::make_shared<std::string>(frame_answer_bulk(id, std::move(outcome), *bulk));
        run_on_main_thread([framed, finish] { finish(*framed); });
      });
  return TRUE;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  try {
    return read_and_handle(value, reply, state);
  } catch (const std::exception& e) {
    std::cerr << "[host] mensaje sin respuesta: " << e.what() << std::endl;
    try {
      answer_message(jsc_value_get_context(value), reply,
                     page::frame_refusal(page::Refused{json(nullptr), ""}));
    } catch (...) {
    }
    return TRUE;
  }
}

void open_externally(WindowState* state, const char* uri) {
  state->host->handle("opener", json{{"op", "open_url"}, {"url", uri}}, [](Outcome outcome) {
    if (!outcome.ok)
      std::cerr << "[host] no se pudo abrir el enlace: " << outcome.error << std::endl;
  });
}

// The navigation policy of the page protocol, applied to WebKit's decisions.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* state = static_cast<WindowState*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  page::Navigation navigation;
  navigation.url = uri ? uri : "";
  navigation.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  navigation.link_click =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  navigation.mouse_button = webkit_navigation_action_get_mouse_button(action);
  navigation.meta_or_alt =
      (webkit_navigation_action_get_modifiers(action) & (GDK_MOD1_MASK | GDK_META_MASK)) != 0;
  switch (page::decide_navigation(navigation)) {
    case page::NavigationDecision::allow:
      webkit_policy_decision_use(decision);
      return TRUE;
    case page::NavigationDecision::open_externally:
      open_externally(state, navigation.url.c_str());
      break;
    case page::NavigationDecision::refuse:
      std::cerr << "[host] navegación rechazada: " << navigation.url << std::endl;
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page's alert() is a native message box.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* box = gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                          GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                          webkit_script_dialog_get_message(dialog));
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return TRUE;
}

GtkWidget* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return GTK_WIDGET(static_cast<WindowState*>(data)->view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state->host->settings().product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), state);
}

void set_window_icon(GtkWindow* window) {
  const embedded::File* file = embedded::find("icons/128x128@2x.png");
  if (file == nullptr) return;
  auto png = embedded::content(*file);
  if (!png) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
  }
  g_object_unref(loader);
}

}  // namespace

GtkWidget* create_main_window(Host& host, const WindowOptions& options) {
  auto* state = new WindowState{&host, nullptr, page::new_nonce()};  // lives as long as the window

  WebKitWebContext* context = webkit_web_context_get_default();
  web_view_guards::set_page_policy(page::content_security_policy(host.settings().server_origin));
  // The program's own web-process extension, which maps large answers for the page.
  if (const std::string extensions = web_extensions_folder(); !extensions.empty()) {
    webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  }
  webkit_web_context_register_uri_scheme(context, page::kScheme, serve_app_file, state, nullptr);
  sweep_bulk_answers_periodically(state->bulk);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, page::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page::kScheme);
  // The engine lets only a page of a local scheme display a file:// address at all, and songs
  // below the folders the user picked play where they lie: the program's scheme counts as local.
  // What the page may load from files stays narrow: its policy names file: for media alone, and
  // the web-process extension refuses every local load but the songs the window named to it.
  webkit_security_manager_register_uri_scheme_as_local(security, page::kScheme);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), state);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::kir", G_CALLBACK(on_message),
                   state);
  page_relay::install(content, state->nonce, page_config(host.settings()));

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A page of a local scheme is its own origin only with this on: otherwise the engine tells its
  // addresses apart by file path, and the page's own fetches and module loads fail their CORS
  // check. It gives no file access of its own (see the scheme's registration above).
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);

  // Songs start from timers, without a click: autoplay is allowed.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "settings", settings, "website-policies", policies,
                   "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(content);
  state->view = WEBKIT_WEB_VIEW(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), state);
  web_view_guards::refuse_engine_extras(state->view, context, options.automation);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), host.settings().product_name.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 780);
  gtk_widget_set_size_request(view, 900, 600);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  set_window_icon(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), view);
  // A close request of the web view (the driver's "close window") closes the window.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect_swapped(window, "destroy",
                           G_CALLBACK(+[](gpointer p) { delete static_cast<WindowState*>(p); }),
                           state);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page::kStartUrl);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  return window;
}

}  // namespace kir
