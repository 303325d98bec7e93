/*
 * Carries out the platform calls with GTK dialogs and GIO's default handlers. Each GtkPlatform
 * method copies its arguments into a task for run_on_main_thread, which runs it at once when the
 * caller owns the main context and otherwise queues it for the main loop. The task does its work
 * in a helper, wraps the result with answer_of or done_of and passes it to then, which may
 * therefore be called before the method has returned. A cancelled dialog is an ordinary answer, an
 * empty list or false, and not an error.
 */
#include "platform/gtk/gtk_platform.hpp"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace kir {

void run_on_main_thread(std::function<void()> task) {
  GMainContext* main_context = g_main_context_default();
  if (g_main_context_is_owner(main_context)) {
    task();
    return;
  }
  // Always dispatched by the main loop, never run here: g_main_context_invoke would run the task
  // on this worker whenever the main loop is not iterating (while the program closes, say), and
  // GTK and WebKit objects must only be touched, or released, on the main thread.
  auto* heap = new std::function<void()>(std::move(task));
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where a busy loop could keep the task waiting behind
  // redraws.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Each task runs once. Removing the source also triggers the notify below, which deletes
        // the heap copy on the thread that ran it.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, main_context);
  g_source_unref(source);
}

namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& e : f.extensions) {
      // "*" needs its own pattern: the general rule would build "*.*" and hide names without a
      // dot. Other extensions are expected without their leading dot.
      if (e == "*") {
        gtk_file_filter_add_pattern(filter, "*");
        continue;
      }
      // Case-insensitive: *.[mM][pP]3
      std::string pattern = "*.";
      for (char c : e) {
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
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The result points into label, so it is valid only while that string lives unchanged.
const char* label_or_default(const std::string& label) {
  return label.empty() ? nullptr : label.c_str();  // GTK's own label when the page gave none
}

// Blocks in a nested main loop until the user closes the dialog, and returns the chosen paths, or
// an empty list when it was cancelled.
std::vector<std::string> file_dialog(GtkWindow* parent, const FileDialogRequest& request,
                                     GtkFileChooserAction action) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      request.title.c_str(), parent, action, label_or_default(request.accept_label),
      label_or_default(request.cancel_label));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const std::string& default_path = request.default_path;
  if (!default_path.empty()) {
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else if (save) {
      // The file to save may not exist yet, so folder and name are set apart. For
      // /tmp/out/notes.txt the dialog starts in /tmp/out if that is a folder, and proposes
      // notes.txt either way.
      gchar* dir = g_path_get_dirname(default_path.c_str());
      gchar* base = g_path_get_basename(default_path.c_str());
      if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    } else {
      gtk_file_chooser_set_filename(chooser, default_path.c_str());
    }
  } else if (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
    // Without a start folder GTK shows the recent files, which hold no folders and where a
    // folder path typed into the location entry is not taken: begin in the home folder.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  }
  add_filters(chooser, request.filters);

  std::vector<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
    // Both the list and its strings belong to the caller, hence the two kinds of free.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n != nullptr; n = n->next) {
      chosen.emplace_back(static_cast<char*>(n->data));
      g_free(n->data);
    }
    g_slist_free(names);
  }
  // A native chooser is not a widget, so it is released by dropping the reference instead of with
  // gtk_widget_destroy.
  g_object_unref(native);
  return chosen;
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    default:
      return GTK_MESSAGE_INFO;
  }
}

// A message with one button, or with `ask` a question with two; true when OK was chosen.
bool message_dialog(GtkWindow* parent, const MessageRequest& request, bool ask) {
  // The text goes through "%s" so that a percent sign in the message is not read as a format.
  // There are no stock buttons because the labels come from the request.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_MODAL, ask ? GTK_MESSAGE_QUESTION : message_type(request.kind),
      GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  if (ask) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.c_str(), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.c_str(), GTK_RESPONSE_OK);
  }
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Closing the dialog without a button gives another response code, which counts as false.
  return response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
}

Outcome launch(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return Outcome::success();
  std::string text = error ? error->message : "no se pudo abrir";
  if (error) g_error_free(error);
  return Outcome::failure(text);
}

std::string file_uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// Shows the item selected in the file manager where one offers that; otherwise opens its folder.
Outcome reveal_item(const std::string& path) {
  std::string uri = file_uri(path);
  if (uri.empty()) return Outcome::failure("ruta no válida: " + path);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus) {
    const gchar* uris[] = {uri.c_str(), nullptr};
    // Waits at most 5000 ms for the file manager. A null result, whether from an error, a timeout
    // or no such service, falls through to opening the parent folder. Success means the call was
    // answered, not that a window was seen to open.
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

// Wraps a value as an answer with no error set.
template <class T>
PlatformAnswer<T> answer_of(T value) {
  return PlatformAnswer<T>{std::nullopt, std::move(value)};
}

// A failure carries its text in the error field, with false as the value.
PlatformAnswer<bool> done_of(const Outcome& outcome) {
  if (!outcome.ok) return {outcome.error, false};
  return answer_of(true);
}

}  // namespace

void GtkPlatform::open_files(const FileDialogRequest& request, PathsThen then) {
  // The request and then are copied because a queued task runs after this call has returned and
  // the caller's references may be gone. parent_ is read only when the task runs, through this, so
  // the platform object must outlive its queued tasks.
  run_on_main_thread([this, request, then] {
    then(answer_of(file_dialog(parent_, request, GTK_FILE_CHOOSER_ACTION_OPEN)));
  });
}

void GtkPlatform::pick_folder(const FileDialogRequest& request, PathsThen then) {
  run_on_main_thread([this, request, then] {
    then(answer_of(file_dialog(parent_, request, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER)));
  });
}

void GtkPlatform::save_file(const FileDialogRequest& request, PathsThen then) {
  run_on_main_thread([this, request, then] {
    then(answer_of(file_dialog(parent_, request, GTK_FILE_CHOOSER_ACTION_SAVE)));
  });
}

void GtkPlatform::show_message(const MessageRequest& request, DoneThen then) {
  // The value is true when the button was pressed and false when the message was closed otherwise;
  // neither sets an error.
  run_on_main_thread(
      [this, request, then] { then(answer_of(message_dialog(parent_, request, false))); });
}

void GtkPlatform::ask(const MessageRequest& request, Then<bool> then) {
  run_on_main_thread(
      [this, request, then] { then(answer_of(message_dialog(parent_, request, true))); });
}

void GtkPlatform::open_url(const std::string& url, DoneThen then) {
  run_on_main_thread([url, then] { then(done_of(launch(url))); });
}

void GtkPlatform::open_path(const std::string& path, DoneThen then) {
  run_on_main_thread([path, then] {
    std::string uri = file_uri(path);
    // A path with no URI is answered as a failure without calling the system's handler.
    then(done_of(uri.empty() ? Outcome::failure("ruta no válida") : launch(uri)));
  });
}

void GtkPlatform::reveal(const std::string& path, DoneThen then) {
  run_on_main_thread([path, then] { then(done_of(reveal_item(path))); });
}

}  // namespace kir
