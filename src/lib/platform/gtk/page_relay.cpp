/*
 * Builds two scripts and installs them in separate script worlds of the same top frame. A request
 * leaves the page's world as a kirRequest window message, the relay puts the nonce into its text
 * and posts it to the native handler, and the reply returns as a kirAnswer window message.
 */
#include "platform/gtk/page_relay.hpp"

#include "ipc/page.hpp"

namespace kir::page_relay {

// The page world's way to the relay: each message goes out with window.postMessage; the relay's
// answers come back the same way and are handed to `deliver`.
constexpr const char* kToRelay = R"JS((() => {
  let listening = false;
  return (text, deliver) => {
    if (!listening) {
      listening = true;
      window.addEventListener('message', (event) => {
        if (event.source === window && event.data && typeof event.data.kirAnswer === 'string') {
          deliver(event.data.kirAnswer);
        }
      });
    }
    window.postMessage({ kirRequest: text }, '*');
  };
})())JS";

std::string page_world_script(const ordered_json& config) {
  // The page's world never holds the nonce: the relay puts it in the empty one's place.
  return page::injected_script("", config, kToRelay);
}

// The relay swaps a text prefix instead of parsing: with nonce abc, {"nonce":"","id":1} becomes
// {"nonce":"abc","id":1}. A text that does not begin with exactly that empty field and its comma
// is dropped without an answer. The nonce is pasted between the quotes of a script string, so it
// must hold no quote, backslash or line break.
std::string relay_world_script(const std::string& nonce) {
  return R"JS((() => {
  const empty = '{"nonce":"",';
  const head = '{"nonce":' + JSON.stringify(")JS" +
         nonce + R"JS(") + ',';
  const handler = window.webkit.messageHandlers.kir;
  const answer = (text) => window.postMessage({ kirAnswer: text }, '*');
  window.addEventListener('message', (event) => {
    // Only what this top frame posted itself: never another frame, never a frame's copy.
    if (event.source !== window || window.top !== window) return;
    const text = event.data && event.data.kirRequest;
    if (typeof text !== 'string' || !text.startsWith(empty)) return;
    handler.postMessage(head + text.slice(empty.length)).then(answer, (e) => {
      let id = null;
      try {
        id = JSON.parse(text).id;
      } catch {}
      answer(JSON.stringify({ id, err: String(e) }));
    });
  });
})();)JS";
}

void install(WebKitUserContentManager* content, const std::string& nonce,
             const ordered_json& config) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "kir", kWorld);
  // A null-terminated list that limits both scripts to addresses matching kOwnPattern.
  const gchar* allow[] = {page::kOwnPattern, nullptr};
  const std::string page_text = page_world_script(config);
  WebKitUserScript* page_script =
      webkit_user_script_new(page_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, page_script);
  webkit_user_script_unref(page_script);
  const std::string relay_text = relay_world_script(nonce);
  // Injected at document start so that the relay listens before the page's own scripts can post; a
  // window message sent earlier would be lost.
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      relay_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, allow, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
}

}  // namespace kir::page_relay
