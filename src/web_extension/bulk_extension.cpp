// The program's own web-process extension: receives the large answers that the window sends to
// its page as sealed shared memory and hands each to the page once, as one ArrayBuffer (one copy,
// by the kernel, from that memory into the engine's own). It serves only the main frame of the
// program's own page (kir://app/), an answer only to the document it was sent to, each answer once,
// and frees an answer that was not taken within the lifetime the window gives it.
//
// The window sends a message "kir-bulk" with (token, kind, size, lifetime in ms) and one
// descriptor; the reply says whether the answer was kept for the page. The page calls
// window.kirTakeBulk(token), which answers the ArrayBuffer, or null for a token that is unknown,
// already taken, lapsed, or sent to another document.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "core/huge_pages.hpp"
#include "local_loads.hpp"
#include "own_page.hpp"

namespace {

constexpr const char* kMessage = "kir-bulk";
constexpr const char* kTakeName = "kirTakeBulk";
constexpr unsigned kRequiredSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// One answer waiting for its take: the sealed memory's descriptor, kept instead of a mapping of it.
// A read from the descriptor into the engine's buffer costs a tenth of a copy from a mapping, whose
// every page faults in once (the memory is fresh in this process).
struct Waiting {
  int fd = -1;
  size_t size = 0;
  guint expiry = 0;  // the timeout that frees it unread
};

// The answers waiting in one page, for its current document.
struct PageAnswers {
  WebKitWebPage* page = nullptr;
  std::map<std::string, Waiting> answers;
};

void release(Waiting& waiting) {
  if (waiting.fd >= 0) close(waiting.fd);
  waiting.fd = -1;
}

bool is_token(const char* text) {
  if (text == nullptr || std::strlen(text) != 32) return false;
  for (const char* c = text; *c; ++c) {
    if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) return false;
  }
  return true;
}

void forget_all(PageAnswers* answers) {
  for (auto& [token, waiting] : answers->answers) {
    if (waiting.expiry != 0) g_source_remove(waiting.expiry);
    release(waiting);
  }
  answers->answers.clear();
}

struct ExpiryTicket {
  PageAnswers* answers;
  std::string token;
};

gboolean on_expired(gpointer data) {
  auto* ticket = static_cast<ExpiryTicket*>(data);
  auto it = ticket->answers->answers.find(ticket->token);
  if (it != ticket->answers->answers.end()) {
    it->second.expiry = 0;
    release(it->second);
    ticket->answers->answers.erase(it);
  }
  return G_SOURCE_REMOVE;
}

void reply(WebKitUserMessage* message, bool kept) {
  WebKitUserMessage* answer =
      webkit_user_message_new(kMessage, g_variant_new_boolean(kept ? TRUE : FALSE));
  webkit_user_message_send_reply(message, answer);
}

// Whether the descriptor of one answer is sealed against any change and holds exactly the
// announced size: only then can the take read it whole, and nobody change it meanwhile.
bool sealed_as_announced(int fd, size_t size) {
  const int seals = fcntl(fd, F_GET_SEALS);
  struct stat info {};
  return seals >= 0 && (static_cast<unsigned>(seals) & kRequiredSeals) == kRequiredSeals &&
         fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) == size;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kMessage) != 0) return FALSE;
  auto* answers = static_cast<PageAnswers*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sstu)")) ||
      fds == nullptr || g_unix_fd_list_get_length(fds) != 1 ||
      !kir_web::is_own_url(webkit_web_page_get_uri(page))) {
    reply(message, false);
    return TRUE;
  }
  const char* token = nullptr;
  const char* kind = nullptr;
  guint64 size = 0;
  guint32 lifetime_ms = 0;
  g_variant_get(parameters, "(&s&stu)", &token, &kind, &size, &lifetime_ms);
  const int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (!is_token(token) || fd < 0 || answers->answers.count(token) != 0) {
    if (fd >= 0) close(fd);
    reply(message, false);
    return TRUE;
  }
  if (!sealed_as_announced(fd, size)) {
    close(fd);
    reply(message, false);
    return TRUE;
  }
  auto* ticket = new ExpiryTicket{answers, token};
  const guint expiry = g_timeout_add_full(G_PRIORITY_DEFAULT, lifetime_ms, on_expired, ticket,
                                          [](gpointer p) { delete static_cast<ExpiryTicket*>(p); });
  answers->answers[token] = Waiting{fd, static_cast<size_t>(size), expiry};
  reply(message, true);
  return TRUE;
}

// window.kirTakeBulk(token): the answer's bytes once, or null.
JSCValue* take_answer(const char* token, gpointer data) {
  auto* answers = static_cast<PageAnswers*>(data);
  JSCContext* context = jsc_context_get_current();
  if (!is_token(token) || !kir_web::is_own_url(webkit_web_page_get_uri(answers->page))) {
    return jsc_value_new_null(context);
  }
  auto it = answers->answers.find(token);
  if (it == answers->answers.end()) return jsc_value_new_null(context);
  Waiting waiting = it->second;
  answers->answers.erase(it);
  if (waiting.expiry != 0) g_source_remove(waiting.expiry);
  // The engine keeps every ArrayBuffer's bytes in a memory region of its own and ends the web
  // process when handed outside memory (jsc_value_new_array_buffer over a mapping): the bytes are
  // read once into a buffer of the engine's, and the descriptor is closed at once.
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, waiting.size);
  gsize length = 0;
  char* into = waiting.size > 0 ? static_cast<char*>(jsc_value_typed_array_get_data(array, &length))
                                : nullptr;
  bool whole = waiting.size == 0 || (into != nullptr && length == waiting.size);
  // The engine's new buffer is still untouched memory: read into it 4 KiB page by page it would
  // cost ten times the copy itself on a virtual machine.
  if (whole) kir::advise_huge_pages(into, waiting.size);
  for (size_t done = 0; whole && done < waiting.size;) {
    const ssize_t got = pread(waiting.fd, into + done, waiting.size - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0)
      whole = false;
    else
      done += size_t(got);
  }
  release(waiting);
  if (!whole) {
    g_object_unref(array);
    return jsc_value_new_null(context);
  }
  JSCValue* buffer = jsc_value_typed_array_get_buffer(array);
  g_object_unref(array);
  return buffer;
}

// A new document in a frame: the main frame of our own page gets the take function, and the
// answers sent to the document it replaces are freed (they belong to that document alone).
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer data) {
  auto* answers = static_cast<PageAnswers*>(g_object_get_data(G_OBJECT(page), "kir-bulk"));
  if (answers == nullptr || !webkit_frame_is_main_frame(frame)) return;
  forget_all(answers);
  if (!kir_web::is_own_url(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* function = jsc_value_new_function(context, kTakeName, G_CALLBACK(take_answer), answers,
                                              nullptr, JSC_TYPE_VALUE, 1, G_TYPE_STRING);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kTakeName, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  auto* answers = new PageAnswers{page, {}};
  g_object_set_data_full(G_OBJECT(page), "kir-bulk", answers, [](gpointer p) {
    auto* owned = static_cast<PageAnswers*>(p);
    forget_all(owned);
    delete owned;
  });
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), answers);
  kir_local_loads::watch_page(page);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  kir_local_loads::install();
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
