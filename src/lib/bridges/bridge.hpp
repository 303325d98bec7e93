// A bridge answers the operations of one channel ("store", "sql", ...). Each operation is a JSON
// object whose "op" names it; the bridge calls the reply exactly once, possibly later and from
// another thread, and never blocks the caller's thread on slow work.
#pragma once

#include "core/json.hpp"
#include "core/outcome.hpp"

namespace kir {

class Bridge {
 public:
  virtual ~Bridge() = default;
  virtual void handle(const json& operation, Reply reply) = 0;
  // Called once when the program ends, before the bridge is destroyed.
  virtual void shutdown() {}
};

// What the platform must provide for the dialog and opener bridges: native GTK dialogs and GIO
// handlers in the program, scripted answers in the headless host.
class Platform {
 public:
  virtual ~Platform() = default;
  // A dialog operation ("open", "save", "message", "ask"); see bridges/dialog.cpp.
  virtual void show_dialog(const json& operation, Reply reply) = 0;
  // An opener operation ("open_path", "open_url", "reveal"), already allowed by the capability.
  virtual void open(const json& operation, Reply reply) = 0;
};

}  // namespace kir
