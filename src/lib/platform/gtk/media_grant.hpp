// Lets the page's media element load one local file: the song a media_source answer names. The
// web process's extension refuses every load of a file:// address that it was not told of.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace kir {

// Tells the extension of `view`'s page that its media element may load the file at `path` (a
// resolved path), then calls `done` on the main thread: true once the extension keeps it, false
// when it refused or is missing (the page must then not be given the file's address). Main thread.
void let_page_load_media(WebKitWebView* view, const std::string& path,
                         std::function<void(bool)> done);

}  // namespace kir
