/*
 * Builds the script that gives the page its post function, and checks and frames what passes
 * between the two. A message the script sends comes to read_message, which yields a request or a
 * refusal; frame_answer and frame_refusal make the reply's text, which the script matches to its
 * waiting promise by id. injected_script and read_message must therefore be given the same nonce.
 * Separately, decide_navigation settles whether an address loads in the view, opens outside or is
 * refused.
 */
#include "ipc/page.hpp"

#include <new>
#include <random>

#include "ipc/bulk.hpp"
#include "ipc/capability.hpp"
#include "ipc/host.hpp"
#include "ipc/message.hpp"
#include "ipc/url.hpp"

namespace kir::page {

bool is_own_url(std::string_view url) {
  auto parsed = parse_url(std::string(url));
  return parsed && parsed->scheme == kScheme && parsed->host == kHost;
}

std::string new_nonce() {
  std::random_device device;
  static const char hex[] = "0123456789abcdef";
  std::string nonce;
  // Each draw gives one of 16 digits, so the 32 hold 128 bits at most; plain hexadecimal can stand
  // unescaped in the script's quoted string.
  for (int i = 0; i < 32; ++i) nonce += hex[device() % 16];
  return nonce;
}

std::string injected_script(const std::string& nonce, const ordered_json& config,
                            std::string_view send_js) {
  const std::string config_text =
      config.dump(-1, ' ', true, ordered_json::error_handler_t::replace);
  // post stores the promise under its id before calling send, so that an answer arriving at once
  // finds it; settle deletes the entry, so a second answer with that id is ignored. send_js must
  // be an expression giving a function of the text and the deliver callback; if it throws or its
  // promise is rejected, the request fails with that error.
  return R"JS((() => {
  const nonce = ")JS" +
         nonce + R"JS(";
  const send = )JS" +
         std::string(send_js) + R"JS(;
  const pending = new Map();
  let nextId = 1;
  const has = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
  // A large answer is fetched from its one-time address: the interface's transport reads it.
  const nativeFetch = window.fetch.bind(window);
  // An answer mapped into this process by the program's extension is taken once, by token.
  const takeMapped = typeof window.kirTakeBulk === 'function' ? window.kirTakeBulk : null;
  const NativeResponse = window.Response;
  const mappedAnswer = (bulk) => {
    const take = () => takeMapped(String(bulk.token));
    return Object.freeze({
      [Symbol.for('kir.bulk')]: Object.freeze({
        kind: String(bulk.kind),
        take,
        // The same single take, as a response, for readers of the fetched form.
        fetch: () => {
          const buffer = take();
          return buffer ? Promise.resolve(new NativeResponse(buffer))
                        : Promise.reject(new TypeError('la respuesta ya no está disponible'));
        },
      }),
    });
  };
  const bulkAnswer = (bulk) => bulk.mapped === true && takeMapped ? mappedAnswer(bulk) : Object.freeze({
    [Symbol.for('kir.bulk')]: Object.freeze({
      kind: String(bulk.kind),
      fetch: () => nativeFetch(")JS" +
         bulk_url("") + R"JS(" + encodeURIComponent(String(bulk.token)), {
        headers: nonce ? { ")JS" +
         kNonceHeader + R"JS(": nonce } : {},
        cache: 'no-store',
      }),
    }),
  });
  const settle = (id, answer) => {
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    if (has(answer, 'err')) waiting.reject(answer.err);
    else if (has(answer, 'bulk') && answer.bulk && typeof answer.bulk === 'object') {
      waiting.resolve(bulkAnswer(answer.bulk));
    } else waiting.resolve(answer.ok);
  };
  const deliver = (text) => {
    let answer;
    try {
      answer = JSON.parse(text);
    } catch {
      return;
    }
    if (answer && typeof answer === 'object') settle(answer.id, answer);
  };
  const post = (channel, payload) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        const text = JSON.stringify({ nonce, id, channel, payload });
        Promise.resolve(send(text, deliver)).catch((e) => settle(id, { err: String(e) }));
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

std::variant<Request, Refused> read_message(std::string_view page_url, std::string_view text,
                                            const std::string& nonce) {
  // Size, types and nesting are checked before any value is read (ipc/message); a text past the
  // size limit is not even copied.
  CheckedMessage message;
  if (text.size() > kMaxMessageBytes) {
    message = refuse_too_long(text);
  } else {
    try {
      message = check_message(std::string(text), Envelope::window);
    } catch (const std::bad_alloc&) {  // the copy of the text itself
      // The assignment above did not happen, so ok is still false and the id must be read from the
      // caller's text.
      message.id = message_id(text);
      message.reason = "no hubo memoria para leerlo";
    }
  }
  // Only a non-negative whole number counts as an id, as the script's counter gives: 7 passes,
  // while "7", -7 and 7.5 become null and end as foreign.
  json id = message.id.is_number_unsigned() ? message.id : json(nullptr);
  const Refused foreign{id, "[host] mensaje rechazado: no viene de la página del programa"};
  if (!is_own_url(page_url) || id.is_null()) return foreign;
  // Tested before the nonce, because a refused message carries none and would otherwise be logged
  // as foreign.
  if (!message.ok) return Refused{id, "[host] mensaje rechazado: " + message.reason};
  if (message.nonce != nonce) return foreign;
  return Request{id, std::move(message.channel), std::move(message.payload)};
}

std::string frame_answer(const json& id, const Outcome& outcome) {
  std::string answer = encode_answer(outcome);  // {"ok":...} or {"err":"..."}
  std::string framed = "{\"id\":" + id.dump(-1, ' ', false, json::error_handler_t::replace) + ",";
  // Skips the answer's own opening brace: with id 7, {"ok":5} becomes {"id":7,"ok":5}. This relies
  // on encode_answer giving an object with at least one member.
  framed.append(answer, 1, std::string::npos);
  return framed;
}

std::string frame_refusal(const Refused& refused) {
  return frame_answer(refused.id, Outcome::failure("mensaje rechazado"));
}

NavigationDecision decide_navigation(const Navigation& navigation) {
  // A new window is never allowed, even for an own address; the most it can get is to be opened
  // outside.
  if (!navigation.new_window && (is_own_url(navigation.url) || navigation.url == "about:blank")) {
    return NavigationDecision::allow;
  }
  if (navigation.link_click && navigation.mouse_button <= 1 && !navigation.meta_or_alt &&
      Capability::is_openable_url(navigation.url)) {
    return NavigationDecision::open_externally;
  }
  return NavigationDecision::refuse;
}

}  // namespace kir::page
