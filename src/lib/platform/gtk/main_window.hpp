// Window "main": the web view on the embedded interface, the channel to the host, and the rules
// that keep the page inside the program's own origin.
#pragma once

#include <gtk/gtk.h>

#include "ipc/host.hpp"

namespace kir {

struct WindowOptions {
  bool automation = false;  // created for WebKitWebDriver
};

// Creates the window and its web view and starts loading index.html. The window is shown; its
// "destroy" signal ends the event loop.
GtkWidget* create_main_window(Host& host, const WindowOptions& options);

}  // namespace kir
