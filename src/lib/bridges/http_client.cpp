#include "bridges/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "bridges/http_cookies.hpp"
#include "bridges/http_response.hpp"
#include "bridges/http_tls.hpp"
#include "core/base64.hpp"
#include "core/files.hpp"
#include "ipc/capability.hpp"

namespace kir::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCancelled = "la petición HTTP se canceló";
constexpr const char* kClosed = "el puente HTTP está cerrado";
constexpr const char* kCookieFile = "cookies.txt";

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The headers that describe a body; dropped with the body when a redirect turns the request
// into a GET.
bool is_body_header(const std::string& name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "content-type" || lower == "content-encoding" || lower == "content-language" ||
         lower == "content-location" || lower == "content-length";
}

// The absolute form of a Location value, taken relative to the URL that answered it.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& ref) {
  CURLU* u = curl_url();
  if (u == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, ref.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr) {
      out = text;
      curl_free(text);
    }
  }
  curl_url_cleanup(u);
  return out;
}

template <typename F>
F take(F& f) {
  F out = std::move(f);
  f = nullptr;
  return out;
}

Outcome body_chunk(const std::string& bytes, bool done) {
  return Outcome::success_raw("{\"data\":\"" + base64_encode(bytes) +
                              "\",\"done\":" + (done ? "true" : "false") + "}");
}

// One request, from its fetch until its body was read to the end or it was cancelled. Owned and
// touched by the transfer thread only.
struct Transfer {
  uint64_t rid = 0;
  Request request;
  const Capability* capability = nullptr;

  // The current hop: a redirect changes the URL and may turn the request into a GET.
  std::string url;
  std::string method;
  bool send_body = false;
  int redirects = 0;
  std::optional<Clock::time_point> deadline;

  CURL* easy = nullptr;
  bool attached = false;  // added to the multi handle
  curl_slist* header_list = nullptr;
  curl_mime* mime = nullptr;

  ResponseHead head;
  std::optional<std::string> redirect_to;  // set while a redirect's own body is skipped
  Reply fetch_reply;                       // until the head is answered

  std::string body;       // arrived and not read yet
  uint64_t received = 0;  // body bytes of this hop so far
  bool paused = false;
  bool finished = false;
  std::string error;  // of a transfer that failed after its head
  Reply read_reply;   // a read_body waiting for data
};

void answer_head(Transfer& t) {
  char* effective = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);

  ordered_json headers = ordered_json::object();
  for (const auto& [name, value] : t.head.headers()) headers[name] = value;
  const long status = t.head.status();
  ordered_json answer = ordered_json::object();
  answer["rid"] = t.rid;
  answer["status"] = status;
  answer["statusText"] = t.head.status_text();
  answer["ok"] = status >= 200 && status <= 299;
  answer["url"] = effective != nullptr ? std::string(effective) : t.url;
  answer["headers"] = std::move(headers);
  take(t.fetch_reply)(Outcome::success(std::move(answer)));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t.fetch_reply || t.redirect_to) return n;  // trailers, or a redirect being skipped
  if (!t.head.feed(std::string_view(data, n))) return n;
  const long status = t.head.status();
  if (status < 200) {  // an interim answer; the real head follows
    t.head.reset();
    return n;
  }
  if (is_redirect(status) && t.redirects < kMaxRedirects) {
    if (auto location = t.head.header("location")) {
      auto target = resolve_reference(t.url, *location);
      // A redirect away from the server origin is not followed: the page gets the 3xx itself.
      if (target && t.capability->is_server_url(*target)) {
        t.redirect_to = std::move(*target);
        return n;
      }
    }
  }
  answer_head(t);
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t.redirect_to) return n;
  if (t.body.size() >= kBufferLimit) {
    t.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  const uint64_t limit = t.request.max_body_bytes;
  if (limit > 0 && t.received + n > limit) {
    t.error = "http: la respuesta pasa del límite de " + std::to_string(limit) +
              " bytes fijado para la petición";
    return 0;  // ends the transfer; what arrived within the limit can still be read
  }
  try {
    t.body.append(data, n);
  } catch (const std::bad_alloc&) {
    t.error = "http: no hay memoria para el cuerpo de la respuesta";
    return 0;
  }
  t.received += n;
  return n;
}

bool ends_with(const std::string& name, const char* extension) {
  const size_t n = std::char_traits<char>::length(extension);
  if (name.size() <= n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != extension[i]) {
      return false;
    }
  }
  return true;
}

// What a file part may send: a song (.mp3, .m4a) or one of the program's own archives (a .zip in
// the application data folder, where the backup to the server is packed). Checked before the
// request starts, on the file a link leads to, so that a missing file is reported by its path
// and no other file leaves the computer. Answers the file to stream, or the refusal in `problem`.
std::string uploadable_file(const std::string& path, const std::string& data_dir,
                            std::string& problem) {
  auto unreadable = [&](const files::Error& error) {
    problem = "http.fetch: no se pudo leer el archivo " + path + ": " + error.text();
    return std::string();
  };
  auto real = files::real_path(path);
  if (!real.ok()) return unreadable(real.error);
  const std::string resolved = *real.value;
  if (auto error = files::check_readable_file(resolved)) return unreadable(*error);
  if (ends_with(resolved, ".mp3") || ends_with(resolved, ".m4a")) return resolved;
  if (ends_with(resolved, ".zip") && !data_dir.empty()) {
    if (auto folder = files::real_path(data_dir); folder.ok()) {
      const std::string inside = *folder.value + files::separator();
      if (resolved.compare(0, inside.size(), inside) == 0) return resolved;
    }
  }
  problem =
      "http.fetch: solo se envían canciones (.mp3, .m4a) y las copias de seguridad del "
      "programa, no " +
      path;
  return {};
}

std::string build_mime(Transfer& t, const std::string& data_dir) {
  t.mime = curl_mime_init(t.easy);
  if (t.mime == nullptr) return "http.fetch: no se pudo preparar el cuerpo multipart";
  for (const MultipartPart& part : t.request.body.parts) {
    curl_mimepart* p = curl_mime_addpart(t.mime);
    if (p == nullptr) return "http.fetch: no se pudo preparar el cuerpo multipart";
    curl_mime_name(p, part.name.c_str());
    switch (part.kind) {
      case MultipartPart::Kind::value:
      case MultipartPart::Kind::bytes:
        curl_mime_data(p, part.data.data(), part.data.size());
        break;
      case MultipartPart::Kind::file: {
        std::string problem;
        const std::string file = uploadable_file(part.file_path, data_dir, problem);
        if (!problem.empty()) return problem;
        // Streamed from disk while the request is sent; named after the path the page gave
        // unless told otherwise.
        if (curl_mime_filedata(p, file.c_str()) != CURLE_OK) {
          return "http.fetch: no se pudo leer el archivo " + part.file_path;
        }
        if (!part.filename) {
          // The last component, after "/" or the system's own separator.
          const size_t slash = part.file_path.find_last_of(std::string("/") + files::separator());
          curl_mime_filename(p, part.file_path.substr(slash + 1).c_str());
        }
        break;
      }
    }
    if (part.filename) curl_mime_filename(p, part.filename->c_str());
    if (part.content_type) curl_mime_type(p, part.content_type->c_str());
  }
  return {};
}

}  // namespace

struct Client::Impl {
  explicit Impl(const Settings& settings);
  ~Impl();

  bool post(std::function<void()> task);
  void shutdown();
  void loop();

  void start(Request request, Reply reply);
  void read(uint64_t rid, Reply reply);
  void cancel(uint64_t rid);
  std::string start_hop(Transfer& t);
  void configure(Transfer& t);
  void on_done(Transfer& t, CURLcode code);
  void serve(uint64_t rid);
  void resume_if_room(Transfer& t);
  void release_curl(Transfer& t);
  void forget(uint64_t rid);
  void abort_all();

  static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->share_locks[data].lock();
  }
  static void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->share_locks[data].unlock();
  }

  Capability capability;
  std::string data_dir;  // where the program's own archives are packed
  std::string cookie_path;
  std::string saved_cookies;  // the cookie file's text as last read or written
  std::string roots;          // PEM text of the trusted roots in test builds, else empty
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

  std::mutex mutex;  // guards tasks and stopping
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::thread thread;

  // Touched by the transfer thread only.
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers;
  uint64_t next_rid = 1;
};

Client::Impl::Impl(const Settings& settings)
    : capability(settings), data_dir(settings.app_data_dir) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock_share);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock_share);
  curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);

  if (!settings.app_cache_dir.empty()) {
    // Through the file layer, which takes the folder's name as UTF-8 on every system.
    files::create_folders(settings.app_cache_dir);
    cookie_path = settings.app_cache_dir + files::separator() + kCookieFile;
    saved_cookies = load_cookies(share, cookie_path);
  }
  roots = trusted_roots(settings.test_ca_file);
  multi = curl_multi_init();
  thread = std::thread([this] { loop(); });
}

Client::Impl::~Impl() {
  shutdown();
  curl_multi_cleanup(multi);
  curl_share_cleanup(share);
  curl_global_cleanup();
}

bool Client::Impl::post(std::function<void()> task) {
  std::lock_guard lock(mutex);
  if (stopping) return false;
  tasks.push_back(std::move(task));
  curl_multi_wakeup(multi);  // under the lock: the multi handle outlives every post
  return true;
}

void Client::Impl::shutdown() {
  {
    std::lock_guard lock(mutex);
    if (!stopping) {
      stopping = true;
      curl_multi_wakeup(multi);
    }
  }
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void Client::Impl::loop() {
  for (;;) {
    std::deque<std::function<void()>> batch;
    bool stop = false;
    {
      std::lock_guard lock(mutex);
      batch.swap(tasks);
      stop = stopping;
    }
    for (auto& task : batch) {
      try {
        task();
      } catch (const std::exception& e) {  // its reply, never called, answers an error itself
        std::cerr << "[http] una tarea falló: " << e.what() << '\n';
      }
    }
    batch.clear();  // drops what the tasks held (a request body) before waiting
    if (stop) break;

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    bool finished = false;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      CURLcode code = message->data.result;
      Transfer* t = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
      if (t != nullptr) on_done(*t, code);
      finished = true;
    }
    // A login's cookie is on disk as soon as its answer has come, not only at a normal exit.
    if (finished && !cookie_path.empty()) {
      std::string problem = save_cookies_if_changed(share, cookie_path, saved_cookies);
      if (!problem.empty())
        std::cerr << "[http] no se pudieron guardar las cookies: " << problem << '\n';
    }
    std::vector<uint64_t> waiting;
    for (const auto& [rid, t] : transfers) {
      if (t->read_reply) waiting.push_back(rid);
    }
    for (uint64_t rid : waiting) serve(rid);

    // Wakes up for network activity, libcurl's own timers, or a new task.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  abort_all();
  if (!cookie_path.empty()) {
    std::string problem = save_cookies(share, cookie_path);
    if (!problem.empty())
      std::cerr << "[http] no se pudieron guardar las cookies: " << problem << '\n';
  }
}

void Client::Impl::start(Request request, Reply reply) {
  auto owned = std::make_unique<Transfer>();
  Transfer& t = *owned;
  t.request = std::move(request);
  t.capability = &capability;
  t.url = t.request.url;
  t.method = t.request.method;
  t.send_body = t.request.body.kind != RequestBody::Kind::none;
  if (t.request.timeout_ms > 0) {
    t.deadline = Clock::now() + std::chrono::milliseconds(t.request.timeout_ms);
  }
  t.rid = next_rid++;
  t.fetch_reply = std::move(reply);
  const uint64_t rid = t.rid;
  transfers.emplace(rid, std::move(owned));
  if (std::string problem = start_hop(t); !problem.empty()) {
    Reply pending = take(t.fetch_reply);
    forget(rid);
    pending(Outcome::failure(problem));
  }
}

// Each hop gets an easy handle (and multipart body) of its own: reusing one after a finished
// transfer is where libcurl keeps state from the previous hop.
std::string Client::Impl::start_hop(Transfer& t) {
  release_curl(t);
  if (t.deadline && Clock::now() >= *t.deadline) {
    return curl_easy_strerror(CURLE_OPERATION_TIMEDOUT);
  }
  t.easy = curl_easy_init();
  if (t.easy == nullptr) return "http.fetch: no se pudo crear la petición";
  if (t.send_body && t.request.body.kind == RequestBody::Kind::multipart) {
    if (std::string problem = build_mime(t, data_dir); !problem.empty()) return problem;
  }
  configure(t);
  if (curl_multi_add_handle(multi, t.easy) != CURLM_OK) {
    return "http.fetch: no se pudo iniciar la petición";
  }
  t.attached = true;
  return {};
}

void Client::Impl::configure(Transfer& t) {
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // HTTP/1.1 on every connection: a full body buffer pauses the transfer, so the server's
  // sending waits for the page's reading (libcurl 7.88's pause of HTTP/2 streams is not
  // dependable, and without it a body the page never reads would grow without bound).
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SHARE, share);
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // the cookie engine, on the shared store
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  if (!roots.empty()) {
    curl_blob blob{roots.data(), roots.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (t.request.connect_timeout_ms > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t.request.connect_timeout_ms);
  }
  if (t.deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*t.deadline - Clock::now()).count();
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(left, 1)));
  }

  static const char kEmpty[] = "";
  const RequestBody& body = t.request.body;
  bool form_fields = false;  // libcurl would label these application/x-www-form-urlencoded
  if (t.send_body && body.kind == RequestBody::Kind::multipart) {
    curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
    if (t.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  } else if (t.send_body) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.data.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data.data());
    if (t.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    form_fields = true;
  } else if (t.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (t.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (t.method == "POST" || t.method == "PUT" || t.method == "PATCH") {
    // Sent with an empty body, so that the server sees Content-Length: 0.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, kEmpty);
    if (t.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    form_fields = true;
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }

  const bool body_dropped = !t.send_body && body.kind != RequestBody::Kind::none;
  auto add = [&](const std::string& line) {
    if (curl_slist* next = curl_slist_append(t.header_list, line.c_str())) t.header_list = next;
  };
  for (const auto& [name, value] : t.request.headers) {
    if (body_dropped && is_body_header(name)) continue;
    // "Name;" is how libcurl sends a header whose value is empty.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  // Bodies go out at once, without waiting for "100 Continue".
  if (!has_header(t.request, "Expect")) add("Expect:");
  if (!has_header(t.request, "Content-Type") || body_dropped) {
    if (t.send_body && body.kind == RequestBody::Kind::json) {
      add("Content-Type: application/json");
    } else if (t.send_body && body.kind == RequestBody::Kind::text) {
      add("Content-Type: text/plain;charset=UTF-8");
    } else if (form_fields) {
      add("Content-Type:");  // bytes carry no type unless the caller gives one
    }
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);
}

void Client::Impl::on_done(Transfer& t, CURLcode code) {
  curl_multi_remove_handle(multi, t.easy);
  t.attached = false;
  const uint64_t rid = t.rid;

  if (t.redirect_to && code == CURLE_OK) {
    // Follow it: 303 turns anything but GET and HEAD into a GET, and so do 301 and 302 for a
    // POST; 307 and 308 repeat the request as it was.
    const long status = t.head.status();
    if ((status == 303 && t.method != "GET" && t.method != "HEAD") ||
        ((status == 301 || status == 302) && t.method == "POST")) {
      t.method = "GET";
      t.send_body = false;
    }
    t.url = std::move(*t.redirect_to);
    t.redirect_to.reset();
    ++t.redirects;
    t.head.reset();
    if (std::string problem = start_hop(t); !problem.empty()) {
      Reply pending = take(t.fetch_reply);
      forget(rid);
      pending(Outcome::failure(problem));
    }
    return;
  }
  if (t.fetch_reply) {  // ended before a head was answered
    std::string problem =
        code != CURLE_OK ? curl_easy_strerror(code) : "http.fetch: la respuesta no trajo cabeceras";
    Reply pending = take(t.fetch_reply);
    forget(rid);
    pending(Outcome::failure(problem));
    return;
  }
  t.finished = true;
  if (code != CURLE_OK && t.error.empty()) t.error = curl_easy_strerror(code);
  release_curl(t);
  serve(rid);
}

void Client::Impl::read(uint64_t rid, Reply reply) {
  auto it = transfers.find(rid);
  if (it == transfers.end()) {
    reply(Outcome::failure("http.read_body: petición desconocida: " + std::to_string(rid)));
    return;
  }
  Transfer& t = *it->second;
  if (t.read_reply) {
    reply(Outcome::failure("http.read_body: ya hay una lectura pendiente de la petición " +
                           std::to_string(rid)));
    return;
  }
  t.read_reply = std::move(reply);
  serve(rid);
}

void Client::Impl::serve(uint64_t rid) {
  auto it = transfers.find(rid);
  if (it == transfers.end()) return;
  Transfer& t = *it->second;
  if (!t.read_reply || (t.body.empty() && !t.finished)) return;
  if (t.body.empty() && !t.error.empty()) {
    Reply pending = take(t.read_reply);
    std::string error = t.error;
    forget(rid);
    pending(Outcome::failure(error));
    return;
  }
  std::string chunk;
  if (t.body.size() <= kMaxChunk) {
    chunk.swap(t.body);
  } else {
    chunk.assign(t.body, 0, kMaxChunk);
    t.body.erase(0, kMaxChunk);
  }
  const bool done = t.finished && t.body.empty() && t.error.empty();
  Reply pending = take(t.read_reply);
  if (done) {
    forget(rid);
  } else {
    resume_if_room(t);
  }
  pending(body_chunk(chunk, done));
}

void Client::Impl::resume_if_room(Transfer& t) {
  if (!t.paused || t.easy == nullptr || t.body.size() >= kBufferLimit) return;
  t.paused = false;
  curl_easy_pause(t.easy, CURLPAUSE_CONT);  // may hand over the held-back data right here
}

void Client::Impl::cancel(uint64_t rid) {
  auto it = transfers.find(rid);
  if (it == transfers.end()) return;
  Reply pending_read = take(it->second->read_reply);
  Reply pending_fetch = take(it->second->fetch_reply);
  forget(rid);
  // A read that waits ends like a body that has ended.
  if (pending_read) pending_read(body_chunk({}, true));
  if (pending_fetch) pending_fetch(Outcome::failure(kCancelled));
}

void Client::Impl::release_curl(Transfer& t) {
  if (t.easy != nullptr) {
    if (t.attached) curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
  }
  t.easy = nullptr;
  t.attached = false;
  curl_mime_free(t.mime);
  t.mime = nullptr;
  curl_slist_free_all(t.header_list);
  t.header_list = nullptr;
}

void Client::Impl::forget(uint64_t rid) {
  auto it = transfers.find(rid);
  if (it == transfers.end()) return;
  release_curl(*it->second);
  transfers.erase(it);
}

void Client::Impl::abort_all() {
  std::vector<Reply> pending;
  for (auto& [rid, t] : transfers) {
    if (t->fetch_reply) pending.push_back(take(t->fetch_reply));
    if (t->read_reply) pending.push_back(take(t->read_reply));
    release_curl(*t);
  }
  transfers.clear();
  for (Reply& reply : pending) reply(Outcome::failure(kCancelled));
}

Client::Client(const Settings& settings) : impl_(std::make_unique<Impl>(settings)) {}

Client::~Client() = default;

void Client::fetch(json operation, Reply reply) {
  // The operation and the reply move into the task; a refused post leaves the reply here.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  auto shared_operation = std::make_shared<json>(std::move(operation));
  Impl* impl = impl_.get();
  if (!impl->post([impl, shared_operation, shared_reply] {
        Request request;
        try {
          request = parse_request(*shared_operation);
        } catch (const std::exception& e) {  // RequestError: a malformed request
          (*shared_reply)(Outcome::failure(e.what()));
          return;
        }
        impl->start(std::move(request), std::move(*shared_reply));
      })) {
    (*shared_reply)(Outcome::failure(kClosed));
  }
}

void Client::read_body(uint64_t rid, Reply reply) {
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  Impl* impl = impl_.get();
  if (!impl->post([impl, rid, shared_reply] { impl->read(rid, std::move(*shared_reply)); })) {
    (*shared_reply)(Outcome::failure(kClosed));
  }
}

void Client::cancel(uint64_t rid, Reply reply) {
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  Impl* impl = impl_.get();
  if (!impl->post([impl, rid, shared_reply] {
        impl->cancel(rid);
        (*shared_reply)(Outcome::success());
      })) {
    (*shared_reply)(Outcome::failure(kClosed));
  }
}

void Client::shutdown() {
  impl_->shutdown();
}

}  // namespace kir::http
