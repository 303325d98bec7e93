// The program's own web-process extension: receives the large answers that the window sends to
// its page as sealed shared memory, maps them and hands each to the page once, as one ArrayBuffer
// (one copy, from the mapping into the engine's own memory). It serves only the main frame of the
// program's own page (kir://app/), an answer only to the document it was sent to, each answer once,
// and frees an answer that was not taken within the lifetime the window gives it.
//
// The window sends a message "kir-bulk" with (token, kind, size, lifetime in ms) and one
// descriptor; the reply says whether the answer was mapped. The page calls
// window.kirTakeBulk(token), which answers the ArrayBuffer, or null for a token that is unknown,
// already taken, lapsed, or sent to another document.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr const char* kMessage = "kir-bulk";
constexpr const char* kTakeName = "kirTakeBulk";
constexpr unsigned kRequiredSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

struct Mapped {
  void* data = nullptr;
  size_t size = 0;
  guint expiry = 0;  // the timeout that frees it unread
};

// The answers waiting in one page, for its current document.
struct PageAnswers {
  WebKitWebPage* page = nullptr;
  std::map<std::string, Mapped> answers;
};

void unmap(void* data, size_t size) {
  if (data != nullptr && size > 0) munmap(data, size);
}

bool is_token(const char* text) {
  if (text == nullptr || std::strlen(text) != 32) return false;
  for (const char* c = text; *c; ++c) {
    if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) return false;
  }
  return true;
}

// Whether the address is of the program's own page (parsed, not compared by prefix).
bool is_own_url(const char* url) {
  if (url == nullptr) return false;
  GUri* uri = g_uri_parse(url, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool own = scheme != nullptr && host != nullptr && std::strcmp(scheme, "kir") == 0 &&
                   std::strcmp(host, "app") == 0 && g_uri_get_port(uri) == -1 &&
                   g_uri_get_userinfo(uri) == nullptr;
  g_uri_unref(uri);
  return own;
}

void forget_all(PageAnswers* answers) {
  for (auto& [token, mapped] : answers->answers) {
    if (mapped.expiry != 0) g_source_remove(mapped.expiry);
    unmap(mapped.data, mapped.size);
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
    unmap(it->second.data, it->second.size);
    ticket->answers->answers.erase(it);
  }
  return G_SOURCE_REMOVE;
}

void reply(WebKitUserMessage* message, bool mapped) {
  WebKitUserMessage* answer =
      webkit_user_message_new(kMessage, g_variant_new_boolean(mapped ? TRUE : FALSE));
  webkit_user_message_send_reply(message, answer);
}

// Maps the descriptor of one answer: it must be sealed against any change and hold exactly the
// announced size. Answers nullptr on any failure; the descriptor is closed either way.
void* map_sealed(int fd, size_t size, bool& ok) {
  ok = false;
  void* data = nullptr;
  const int seals = fcntl(fd, F_GET_SEALS);
  struct stat info {};
  if (seals >= 0 && (static_cast<unsigned>(seals) & kRequiredSeals) == kRequiredSeals &&
      fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) == size) {
    if (size == 0) {
      ok = true;
    } else {
      data = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      if (data == MAP_FAILED) {
        data = nullptr;
      } else {
        ok = true;
      }
    }
  }
  close(fd);
  return data;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kMessage) != 0) return FALSE;
  auto* answers = static_cast<PageAnswers*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sstu)")) ||
      fds == nullptr || g_unix_fd_list_get_length(fds) != 1 ||
      !is_own_url(webkit_web_page_get_uri(page))) {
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
  bool ok = false;
  void* mapped = map_sealed(fd, size, ok);
  if (!ok) {
    reply(message, false);
    return TRUE;
  }
  auto* ticket = new ExpiryTicket{answers, token};
  const guint expiry = g_timeout_add_full(G_PRIORITY_DEFAULT, lifetime_ms, on_expired, ticket,
                                          [](gpointer p) { delete static_cast<ExpiryTicket*>(p); });
  answers->answers[token] = Mapped{mapped, static_cast<size_t>(size), expiry};
  reply(message, true);
  return TRUE;
}

// window.kirTakeBulk(token): the answer's bytes once, or null.
JSCValue* take_answer(const char* token, gpointer data) {
  auto* answers = static_cast<PageAnswers*>(data);
  JSCContext* context = jsc_context_get_current();
  if (!is_token(token) || !is_own_url(webkit_web_page_get_uri(answers->page))) {
    return jsc_value_new_null(context);
  }
  auto it = answers->answers.find(token);
  if (it == answers->answers.end()) return jsc_value_new_null(context);
  Mapped mapped = it->second;
  answers->answers.erase(it);
  if (mapped.expiry != 0) g_source_remove(mapped.expiry);
  // The engine keeps every ArrayBuffer's bytes in a memory region of its own and ends the web
  // process when handed outside memory (jsc_value_new_array_buffer over the mapping): the bytes
  // are copied once into a buffer of the engine's, and the mapping is freed at once.
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, mapped.size);
  if (mapped.size > 0) {
    gsize length = 0;
    void* into = jsc_value_typed_array_get_data(array, &length);
    if (into == nullptr || length != mapped.size) {
      unmap(mapped.data, mapped.size);
      g_object_unref(array);
      return jsc_value_new_null(context);
    }
    std::memcpy(into, mapped.data, mapped.size);
  }
  unmap(mapped.data, mapped.size);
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
  if (!is_own_url(webkit_frame_get_uri(frame))) return;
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
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
