// The protocol between the program's own page and the host, the same with every web engine:
// which addresses are the program's own, the script put into the page, how a message from the
// page is read and checked, how an answer is framed, and where the page may navigate.
//
// The page posts {nonce, id, channel, payload} as JSON text; the host answers each message once
// with {"id": id, "ok": value} or {"id": id, "err": "text"}. The injected script matches answers
// to requests by that id, so an engine only needs a way to post text each way.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/json.hpp"
#include "core/outcome.hpp"

namespace kir::page {

// The page's origin: the embedded files are served under this scheme and host.
inline constexpr const char* kScheme = "kir";
inline constexpr const char* kHost = "app";
inline constexpr const char* kStartUrl = "kir://app/index.html";
// Pattern of the addresses the injected script is put into.
inline constexpr const char* kOwnPattern = "kir://app/*";

// True for an address of the program's own page (scheme "kir", host "app").
bool is_own_url(std::string_view url);

// A fresh secret that proves a message comes from the script we put into our own page.
std::string new_nonce();

// The script put into our own page before its scripts run. It defines `window.kirHost` (post and
// config, as ui/platform/transport.ts expects) and matches answers to requests by id. `send_js`
// is a JavaScript function expression of the engine, `(text, deliver) => ...`, that posts the
// message text to the host and arranges for the host's answer text to reach `deliver(text)`.
std::string injected_script(const std::string& nonce, const ordered_json& config,
                            std::string_view send_js);

// A request from the page, read and checked.
struct Request {
  json id;
  std::string channel;
  json payload;
};

// What a message that may not reach the host is answered (framed with its id when it had one).
struct Refused {
  json id;
  std::string log_line;  // for the log, "[host] mensaje rechazado: ..."
};

// Every message from the page arrives here: `page_url` is the address the web view shows,
// `text` the message as posted. Answers the request, or why it is refused.
std::variant<Request, Refused> read_message(std::string_view page_url, std::string_view text,
                                            const std::string& nonce);

// The answer to request `id` as the page reads it: {"id":ID,"ok":...} or {"id":ID,"err":"..."}.
std::string frame_answer(const json& id, const Outcome& outcome);

// The answer to a refused message.
std::string frame_refusal(const Refused& refused);

// What the page asks: a navigation of the main frame, or a new window.
struct Navigation {
  std::string url;
  bool new_window = false;
  bool link_click = false;    // the user clicked a link
  unsigned mouse_button = 0;  // 0 none, 1 the main button
  bool meta_or_alt = false;   // a modifier that asks for something other than a plain click
};

enum class NavigationDecision { allow, open_externally, refuse };

// The page never leaves the program's origin. A link to an http(s), mailto or tel address,
// clicked with the main button and without Meta or Alt, goes to the system's handler instead;
// new windows and everything else are refused.
NavigationDecision decide_navigation(const Navigation& navigation);

}  // namespace kir::page
