// The web process's guard on loads of local files: the page's media element may read the songs
// the window named to it, where they lie; every other load of a file:// address (images, fetch,
// XMLHttpRequest, style sheets, fonts, frames, tracks, another song) is refused before it starts.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace kir_local_loads {

// Forgets a page's files whenever its main frame gets a new document. Called once.
void install();

// Watches every load of `page` and answers the window's "kir-media" messages for it.
void watch_page(WebKitWebPage* page);

}  // namespace kir_local_loads
