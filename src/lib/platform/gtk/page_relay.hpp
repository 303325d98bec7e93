// How the page's messages reach the host in WebKitGTK. The message handler "kir" lives in a
// script world of its own, where only our relay script runs, and only in the top frame of the
// program's page: the page's scripts, and any frame it makes (an about:blank one included),
// cannot post to the handler. The page's `window.kirHost.post` hands each message to the relay
// with window.postMessage; the relay takes only those its own top frame posted, adds the nonce
// (which the page's world never sees) and sends them; answers come back the same way.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/json.hpp"

namespace kir::page_relay {

// The script world of the handler and the relay.
inline constexpr const char* kWorld = "kir-host";

// The script of the page's own world: `window.kirHost` (post and config), as
// ui/platform/transport.ts expects.
std::string page_world_script(const ordered_json& config);

// The relay's script, in the handler's world.
std::string relay_world_script(const std::string& nonce);

// Registers the handler "kir" (its "script-message-with-reply-received::kir" signal is the
// caller's) and puts both scripts into the top frame of the program's page.
void install(WebKitUserContentManager* content, const std::string& nonce,
             const ordered_json& config);

}  // namespace kir::page_relay
