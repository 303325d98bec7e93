#include "platform/gtk/web_view_guards.hpp"

#include <iostream>
#include <string>
#include <vector>

namespace kir::web_view_guards {
namespace {

// Written once before the page loads, then only read (on the main thread).
std::string& page_policy() {
  static std::string policy;
  return policy;
}

// The editing items a text field's menu keeps, in the order they are shown; every other item of
// the engine's menu (spelling, input methods, emoji, inspect, links, reload) is dropped.
constexpr WebKitContextMenuAction editing_actions[] = {
    WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE};

const char* action_name(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return "cut";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return "copy";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return "paste";
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return "delete";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return "select-all";
    default:
      return "other";
  }
}

// The engine's menu has no undo or redo: they run the web view's editing commands. The command
// (a constant text) is kept on the action, the view is the handler's target.
void run_editing_command(GSimpleAction* action, GVariant*, gpointer view) {
  const auto* command =
      static_cast<const char*>(g_object_get_data(G_OBJECT(action), "kir-editing-command"));
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), command);
}

WebKitContextMenuItem* editing_command_item(WebKitWebView* view, const char* name,
                                            const char* command, const char* label) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  g_object_set_data(G_OBJECT(action), "kir-editing-command", const_cast<char*>(command));
  g_signal_connect_object(action, "activate", G_CALLBACK(run_editing_command), view,
                          G_CONNECT_DEFAULT);
  WebKitContextMenuItem* item =
      webkit_context_menu_item_new_from_gaction(G_ACTION(action), label, nullptr);
  g_object_unref(action);
  return item;
}

// The page draws its own menus, so the engine's menu is refused everywhere but in a text field
// (an input, a text area, an editable element), where it keeps only its editing items, with
// undo and redo first: undo, redo, cut, copy, paste, delete, select all. Under automation the
// items shown are written to the log, so the end-to-end tests can read the menu.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer automation) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  std::vector<WebKitContextMenuItem*> kept;
  WebKitContextMenuItem* select_all = nullptr;
  for (WebKitContextMenuAction wanted : editing_actions) {
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(node->data);
      if (webkit_context_menu_item_get_stock_action(item) == wanted) {
        kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
        break;
      }
    }
  }
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL) {
      select_all = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item));
      break;
    }
  }
  webkit_context_menu_remove_all(menu);
  std::string shown = "undo,redo";
  webkit_context_menu_append(menu,
                             editing_command_item(view, "kir-undo", WEBKIT_EDITING_COMMAND_UNDO,
                                                  g_dgettext("gtk30", "_Undo")));
  webkit_context_menu_append(menu,
                             editing_command_item(view, "kir-redo", WEBKIT_EDITING_COMMAND_REDO,
                                                  g_dgettext("gtk30", "_Redo")));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  for (WebKitContextMenuItem* item : kept) {
    shown += std::string(",") + action_name(webkit_context_menu_item_get_stock_action(item));
    webkit_context_menu_append(menu, item);
    g_object_unref(item);
  }
  if (select_all) {
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    shown += ",select-all";
    webkit_context_menu_append(menu, select_all);
    g_object_unref(select_all);
  }
  if (automation) std::cerr << "[host] menú de edición: " << shown << std::endl;
  return FALSE;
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

void refuse_engine_extras(WebKitWebView* view, WebKitWebContext* context, bool automation) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu),
                   automation ? GINT_TO_POINTER(1) : nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace kir::web_view_guards
