// Native dialogs (GTK) and the system's handlers (GIO) behind the platform calls of the dialog
// and opener bridges.
#pragma once

#include <gtk/gtk.h>

#include "bridges/bridge.hpp"

namespace kir {

class GtkPlatform final : public Platform {
 public:
  // Dialogs are made modal for this window once it exists.
  void set_parent(GtkWindow* window) { parent_ = window; }

  void open_files(const FileDialogRequest& request, PathsThen then) override;
  void pick_folder(const FileDialogRequest& request, PathsThen then) override;
  void save_file(const FileDialogRequest& request, PathsThen then) override;
  void show_message(const MessageRequest& request, DoneThen then) override;
  void ask(const MessageRequest& request, Then<bool> then) override;
  void open_url(const std::string& url, DoneThen then) override;
  void open_path(const std::string& path, DoneThen then) override;
  void reveal(const std::string& path, DoneThen then) override;

 private:
  GtkWindow* parent_ = nullptr;
};

// Runs `task` on the GTK main thread (at once when already there).
void run_on_main_thread(std::function<void()> task);

}  // namespace kir
