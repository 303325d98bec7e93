/*
 * Shows GTK file and message dialogs and hands addresses and paths to the desktop's default
 * handlers, as a JSON operation asks through its "op". Both public methods copy the operation and
 * the reply into a task for the main thread, because GTK may only be used there. The helpers run
 * inside that task and return a result, which the task then passes to the reply. A dialog runs its
 * own nested event loop, so its reply comes only after the user has answered.
 */
#include "app/gtk_platform.hpp"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace kir {

void run_on_main_thread(std::function<void()> task) {
  // The task lives on the heap because it may run after this function has returned; GLib deletes
  // it through the last callback once the source is removed.
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Makes the source run once; otherwise the loop would call the task again.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace {

// A missing key and a value that is no string both give the fallback, while an empty string that
// is present is kept.
std::string text_of(const json& operation, const char* key, const char* fallback = "") {
  auto it = operation.find(key);
  return it != operation.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool flag_of(const json& operation, const char* key) {
  auto it = operation.find(key);
  return it != operation.end() && it->is_boolean() && it->get<bool>();
}

void add_filters(GtkFileChooser* chooser, const json& operation) {
  auto filters = operation.find("filters");
  if (filters == operation.end() || !filters->is_array()) return;
  for (const auto& f : *filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_of(f, "name").c_str());
    for (const auto& ext : f.value("extensions", json::array())) {
      if (!ext.is_string()) continue;
      std::string e = ext.get<std::string>();
      if (e == "*") {
        gtk_file_filter_add_pattern(filter, "*");
        continue;
      }
      // Case-insensitive: *.[mM][pP]3
      std::string pattern = "*.";
      for (char c : e) {
        // The ASCII test ignores the locale and is false for the bytes of accented UTF-8 letters,
        // which are copied unchanged.
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

ordered_json file_dialog(GtkWindow* parent, const json& operation, bool save) {
  // Saving overrides both flags: it always asks for a single file.
  bool directory = !save && flag_of(operation, "directory");
  bool multiple = !save && flag_of(operation, "multiple");
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = text_of(operation, "title", save ? "Guardar" : "Abrir");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title.c_str(), parent, action, save ? "_Guardar" : "_Abrir", "_Cancelar");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  std::string default_path = text_of(operation, "defaultPath");
  if (!default_path.empty()) {
    // An existing folder is just the place to start. For saving, "/tmp/a.txt" is split into the
    // folder /tmp and the proposed name a.txt, since the file need not exist yet; for opening, the
    // file itself is selected.
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else if (save) {
      gchar* dir = g_path_get_dirname(default_path.c_str());
      gchar* base = g_path_get_basename(default_path.c_str());
      if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    } else {
      gtk_file_chooser_set_filename(chooser, default_path.c_str());
    }
  }
  add_filters(chooser, operation);

  // Stays null when the user cancels.
  ordered_json answer = nullptr;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
    if (multiple) {
      answer = ordered_json::array();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n != nullptr; n = n->next) {
        // Both the strings and the list belong to the caller: each name is copied into the answer
        // before it is freed, and the list goes last.
        answer.push_back(static_cast<char*>(n->data));
        g_free(n->data);
      }
      g_slist_free(names);
    } else {
      gchar* name = gtk_file_chooser_get_filename(chooser);
      // GTK gives null when the choice has no local path; the answer then stays null, as after
      // cancelling.
      if (name) answer = name;
      g_free(name);
    }
  }
  g_object_unref(native);
  return answer;
}

GtkMessageType message_type(const json& operation) {
  std::string kind = text_of(operation, "kind", "info");
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

ordered_json message_dialog(GtkWindow* parent, const json& operation, bool ask) {
  // The text is passed through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL,
                                             ask ? GTK_MESSAGE_QUESTION : message_type(operation),
                                             GTK_BUTTONS_NONE, "%s", text_of(operation, "message").c_str());
  std::string title = text_of(operation, "title");
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (ask) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(operation, "cancelLabel", "No").c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(operation, "okLabel", "Sí").c_str(), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(operation, "okLabel", "Aceptar").c_str(), GTK_RESPONSE_OK);
  }
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Closing the dialog without a button gives another response code, which counts as false.
  if (ask) return response == GTK_RESPONSE_YES;
  return nullptr;
}

Outcome launch(const std::string& uri) {
  GError* error = nullptr;
  // GLib sets the error only on failure, and it must be freed here after its text is copied.
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return Outcome::success();
  std::string text = error ? error->message : "no se pudo abrir";
  if (error) g_error_free(error);
  return Outcome::failure(text);
}

std::string file_uri(const std::string& path) {
  // The conversion needs an absolute path; a relative one gives null and so an empty result.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// Shows the item selected in the file manager where one offers that; otherwise opens its folder.
Outcome reveal(const std::string& path) {
  std::string uri = file_uri(path);
  if (uri.empty()) return Outcome::failure("ruta no válida: " + path);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus) {
    // ShowItems takes a list of URIs, so the single item goes in a null-terminated array.
    const gchar* uris[] = {uri.c_str(), nullptr};
    // Waits at most 5000 ms. An error or a timeout gives a null result, and control falls through
    // to opening the folder.
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (result) {
      g_variant_unref(result);
      return Outcome::success();
    }
  }
  gchar* dir = g_path_get_dirname(path.c_str());
  Outcome outcome = launch(file_uri(dir));
  g_free(dir);
  return outcome;
}

}  // namespace

void GtkPlatform::show_dialog(const json& operation, Reply reply) {
  // The operation and the reply are captured by value because the caller's may be gone when the
  // task runs. Only a pointer to this object is kept, so it must outlive its queued tasks; the
  // parent window is read when the dialog opens.
  run_on_main_thread([this, operation, reply] {
    std::string op = text_of(operation, "op");
    if (op == "open") return reply(Outcome::success(file_dialog(parent_, operation, false)));
    if (op == "save") return reply(Outcome::success(file_dialog(parent_, operation, true)));
    if (op == "message") return reply(Outcome::success(message_dialog(parent_, operation, false)));
    if (op == "ask") return reply(Outcome::success(message_dialog(parent_, operation, true)));
    reply(Outcome::failure("diálogo desconocido: " + op));
  });
}

void GtkPlatform::open(const json& operation, Reply reply) {
  run_on_main_thread([operation, reply] {
    std::string op = text_of(operation, "op");
    if (op == "open_url") return reply(launch(text_of(operation, "url")));
    if (op == "open_path") {
      std::string uri = file_uri(text_of(operation, "path"));
      // A path that gives no URI is refused before it reaches the launcher.
      return reply(uri.empty() ? Outcome::failure("ruta no válida") : launch(uri));
    }
    if (op == "reveal") return reply(reveal(text_of(operation, "path")));
    reply(Outcome::failure("operación desconocida: " + op));
  });
}

}  // namespace kir
