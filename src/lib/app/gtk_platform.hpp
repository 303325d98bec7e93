// Native dialogs (GTK) and the system opener (GIO) for the dialog and opener bridges.
#pragma once

#include <gtk/gtk.h>

#include "bridges/bridge.hpp"

namespace kir {

class GtkPlatform final : public Platform {
 public:
  // Dialogs are made modal for this window once it exists.
  void set_parent(GtkWindow* window) { parent_ = window; }
  void show_dialog(const json& operation, Reply reply) override;
  void open(const json& operation, Reply reply) override;

 private:
  GtkWindow* parent_ = nullptr;
};

// Runs `task` on the GTK main thread (at once when already there).
void run_on_main_thread(std::function<void()> task);

}  // namespace kir
