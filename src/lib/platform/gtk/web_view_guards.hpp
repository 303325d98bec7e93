// What the web view of window "main" refuses whatever its page asks: the engine's own context
// menu outside text fields, downloads and permission requests (camera, microphone, location,
// notifications and any other); and the headers that every response of the program's page
// carries, its Content-Security-Policy first.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace kir::web_view_guards {

// The Content-Security-Policy of the page's responses; set once, before the page loads.
void set_page_policy(std::string policy);

// Adds the page's headers to a response of the program's scheme whose type is `mime`.
void add_page_headers(WebKitURISchemeResponse* response, const char* mime);

// Refuses the context menu (but for the editing items of a text field's menu) and permission
// requests of `view`, and every download of `context`. Under `automation` the editing items of
// each menu shown are written to the log.
void refuse_engine_extras(WebKitWebView* view, WebKitWebContext* context, bool automation);

}  // namespace kir::web_view_guards
