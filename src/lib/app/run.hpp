#pragma once

namespace kir {

// Starts the program: builds the application context, opens window "main" on the embedded
// interface and runs the event loop until the window is closed. Answers the exit status: 0 after
// the window closed, 101 when the host could not start (with one line on standard error).
// The only argument it understands is "--automation", which lets WebKitWebDriver drive it.
int run(int argc, char** argv);

}  // namespace kir
