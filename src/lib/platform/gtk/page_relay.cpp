#include "platform/gtk/page_relay.hpp"

#include "ipc/page.hpp"

namespace kir::page_relay {

std::string page_world_script(const ordered_json& config) {
  const std::string config_text =
      config.dump(-1, ' ', true, ordered_json::error_handler_t::replace);
  return R"JS((() => {
  const pending = new Map();
  let nextId = 1;
  const settle = (id, answer) => {
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    if (Object.prototype.hasOwnProperty.call(answer, 'err')) waiting.reject(answer.err);
    else waiting.resolve(answer.ok);
  };
  window.addEventListener('message', (event) => {
    if (event.source !== window || !event.data || typeof event.data.kirAnswer !== 'string') return;
    let answer;
    try {
      answer = JSON.parse(event.data.kirAnswer);
    } catch {
      return;
    }
    if (answer && typeof answer === 'object') settle(answer.id, answer);
  });
  const post = (channel, payload) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        window.postMessage({ kirRequest: JSON.stringify({ id, channel, payload }) }, '*');
      } catch (e) {
        settle(id, { err: String(e) });
      }
    });
  Object.defineProperty(window, 'kirHost', {
    value: Object.freeze({ post, config: Object.freeze()JS" +
         config_text + R"JS() }),
    writable: false, configurable: false, enumerable: false,
  });
})();)JS";
}

std::string relay_world_script(const std::string& nonce) {
  return R"JS((() => {
  const head = '{"nonce":' + JSON.stringify(")JS" +
         nonce + R"JS(") + ',';
  const handler = window.webkit.messageHandlers.kir;
  const answer = (text) => window.postMessage({ kirAnswer: text }, '*');
  window.addEventListener('message', (event) => {
    // Only what this top frame posted itself: never another frame, never a frame's copy.
    if (event.source !== window || window.top !== window) return;
    const text = event.data && event.data.kirRequest;
    if (typeof text !== 'string' || !text.startsWith('{"id":')) return;
    handler.postMessage(head + text.slice(1)).then(answer, (e) => {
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
  const gchar* allow[] = {page::kOwnPattern, nullptr};
  const std::string page_text = page_world_script(config);
  WebKitUserScript* page_script =
      webkit_user_script_new(page_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, page_script);
  webkit_user_script_unref(page_script);
  const std::string relay_text = relay_world_script(nonce);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      relay_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, allow, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
}

}  // namespace kir::page_relay
