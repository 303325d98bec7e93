// The HTTP bridge against real loopback servers: a small HTTP/1.1 server of the test's own, and
// `openssl s_server` for HTTPS with a certificate made for the test in a temporary folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "bridges/bridges.hpp"
#include "bridges/http_client.hpp"
#include "core/base64.hpp"

// POSIX leaves this declaration to the program. TlsServer::spawn hands it to posix_spawnp, so the
// openssl child runs with the test's own environment.
extern char** environ;

namespace fs = std::filesystem;
using kir::json;
using kir::Outcome;
using namespace std::chrono_literals;

namespace {

// ---------------------------------------------------------------------------------------------
// Helpers

struct TempDir {
  // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated buffer, which
  // data() of a non-const string gives. After the call the pattern holds the real name, and path
  // is set from it.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kir-http-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  // Uses the overload that reports through an error_code, because an exception leaving a
  // destructor would end the test run. The tests declare their TempDir before the BridgeClient, so
  // the client is shut down, and can still write its cookie file, before the folder goes.
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// The stream is a temporary that ends with this statement, so the bytes are flushed and the file
// is closed before the caller goes on. The parent folder must exist; opening a file does not
// create it.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives "", not an error. The cookie test relies on this while it
// polls for a file that may not exist yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One send may take just a part of the data, so the view is shortened by what was taken until it
// is empty. MSG_NOSIGNAL turns a connection closed by the client into a false result; without it
// SIGPIPE would end the whole test process, and clients that time out or cancel do leave early.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Port and address go into the structure in network byte order. Port 0 is a valid argument here:
// bind then picks a free port, which bound_port reads back.
sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

int bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// A listening socket on 127.0.0.1 with a port chosen by the system.
int listen_loopback(int backlog, int* port) {
  // SOCK_CLOEXEC keeps the socket out of the openssl processes the TLS test starts; an inherited
  // copy would hold the port open after this process closed its own.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = loopback(0);
  // On failure the socket is closed and *port keeps its old value, so a caller must look at the
  // result before it uses the port.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  *port = bound_port(fd);
  return fd;
}

// Binds a port, reads its number and lets it go again, so nothing listens there on return. One
// test wants exactly that, to get a refused connection; TlsServer passes the number on to openssl,
// which cannot report a port it chose itself to the test.
int free_port() {
  int port = 0;
  int fd = listen_loopback(1, &port);
  ::close(fd);
  return port;
}

// Ends with a slash, so a file name can be appended directly. LoopbackServer::url leaves the slash
// out and expects a path that starts with one.
std::string origin_of(int port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// A minimal HTTP/1.1 server: one request per connection, each on its own thread; the handler
// writes the whole answer itself (status line, fields, body) and may stall on purpose.
class LoopbackServer {
 public:
  // One parsed request as the tests see it. The target is the text between the two spaces of the
  // request line, such as "/loop0". A field that comes twice keeps its last value, because serve
  // assigns into the map.
  struct Request {
    std::string method, target, body;
    std::map<std::string, std::string> headers;  // lower-case names
  };
  using Handler = std::function<void(const Request&, int fd, LoopbackServer&)>;

  // The socket listens before the constructor returns, so a client may connect at once and wait in
  // the backlog. The thread starts in the body, not in the initialiser list: accept_loop uses
  // mutex_, stopping_ and connections_, which are declared after acceptor_ and would not be
  // constructed yet.
  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = listen_loopback(64, &port_);
    if (listener_ < 0) throw std::runtime_error("listen");
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackServer() {
    {
      // The flag changes under the mutex so that a handler between its check of the condition and
      // its sleep cannot miss the notification that follows.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // The acceptor has to end first: it is the one that appends to connections_, and the loop
    // below walks that vector without a lock. Each remaining join waits until the handler of that
    // connection has returned, which is why stalling handlers are woken beforehand.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  std::string origin() const { return origin_of(port_); }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Hands out a copy made under the lock, since connection threads may append while the test looks
  // at the list. A test can keep an element of it without holding anything.
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Sleeps up to `limit`, less when the server stops; true when it is stopping.
  bool stall(std::chrono::milliseconds limit) {
    // A recorded request also notifies wake_, but the predicate sends this wait back to sleep
    // unless the server is stopping. The result is the predicate's last value, so false means the
    // full time passed.
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, limit, [this] { return stopping_; });
  }
  // Waits until a request for `target` has arrived (or the limit has passed).
  bool wait_for_request(const std::string& target, std::chrono::milliseconds limit) {
    // The predicate is tested before the first sleep, so a request recorded earlier counts too and
    // the caller cannot come too late. Targets are compared whole. Stopping also ends the wait
    // with true, which releases a handler that waits here while the server is being destroyed.
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, limit, [&] {
      for (const auto& r : requests_) {
        if (r.target == target) return true;
      }
      return stopping_;
    });
  }

 private:
  // Looks at the stop flag between short waits for a connection. Each accepted socket gets a
  // thread of its own, so a handler that stalls does not hold up the next request.
  void accept_loop() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      pollfd p{listener_, POLLIN, 0};
      // accept alone could block with no client in sight and the destructor's join would never
      // return. With a 50 ms limit the loop comes back to the flag soon after it is set.
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      // Threads that have finished stay in the vector until the destructor joins them, because
      // destroying a std::thread that is still joinable would end the process.
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Reads the head up to the blank line, splits it into request line and fields, reads the rest of
  // the body, records the request and then lets the handler answer. The socket is closed here and
  // not by the handlers, which makes the "Connection: close" of the answers true.
  void serve(int fd) {
    std::string data;
    char buffer[65536];
    size_t head_end = std::string::npos;
    // The search starts over on the whole text after each recv, since the four bytes that end the
    // head can be split between two of them. A client that leaves before that point is dropped
    // without being recorded.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        ::close(fd);
        return;
      }
      data.append(buffer, static_cast<size_t>(n));
    }
    Request request;
    std::string head = data.substr(0, head_end);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // For "POST /upload HTTP/1.1" s1 is 4 and s2 is 12, so the method is the first 4 characters
    // and the target the 7 characters from position 5, "/upload".
    size_t s1 = first.find(' '), s2 = first.rfind(' ');
    request.method = first.substr(0, s1);
    request.target = first.substr(s1 + 1, s2 - s1 - 1);
    // head was cut before the blank line, so its last line has no line break. A request without
    // fields therefore has no line_end at all and skips the loop; otherwise the last field takes
    // the end of head as its end, and pos = end + 2 then stops the loop.
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(pos, end - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // tolower is defined for values of unsigned char and EOF; a plain char above 127 could be
        // negative, hence the inner cast.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A field with nothing after the colon is stored as an empty string and not left out. The
        // test that sends "X-Empty" depends on telling an empty field from a missing one.
        size_t v = line.find_first_not_of(' ', colon + 1);
        request.headers[name] = v == std::string::npos ? "" : line.substr(v);
      }
      pos = end + 2;
    }
    // The recv that completed the head may have brought part of the body along, and those bytes
    // must not be lost. The 4 skips the blank line itself; the loop below asks the socket just for
    // what is still missing.
    request.body = data.substr(head_end + 4);
    size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
      // Without this field the length stays 0 and nothing more is read, as for a GET. Reading on
      // would block, because the client keeps the connection open while it waits for the answer.
      length = std::stoul(it->second);
    }
    while (request.body.size() < length) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.body.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so a test that has its answer finds the request in the
      // list, and wait_for_request can see one whose handler is still stalling.
      requests_.push_back(request);
    }
    wake_.notify_all();
    // Called with the mutex free: a handler may call stall or wait_for_request, which lock it
    // themselves and would deadlock otherwise.
    handler_(request, fd, *this);
    ::close(fd);
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::vector<Request> requests_;
};

// Builds a whole answer with the Content-Length that fits the body. The status line comes without
// a line break, while each extra header must bring its own "\\r\\n", because the next thing
// written is the blank line that ends the head.
std::string response(const std::string& status_line, const std::string& body,
                     const std::string& extra_headers = "") {
  return status_line + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}

// Drives the bridge the way the page does, waiting for each answer.
class BridgeClient {
 public:
  explicit BridgeClient(kir::Settings settings) : bridge_(kir::make_http_bridge(settings)) {}
  ~BridgeClient() { shutdown(); }

  // Starts one operation and returns without waiting, so a test can have several under way. The
  // promise sits behind a shared_ptr because the callback outlives this call and a promise cannot
  // be copied. The callback may run once: a second set_value would throw.
  std::future<Outcome> post(json operation) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    bridge_->handle(operation, [promise](Outcome o) { promise->set_value(std::move(o)); });
    return future;
  }
  // Bounded, so that an answer that never comes fails the test and does not hang it. ADD_FAILURE
  // is used since the ASSERT macros cannot leave a function that returns a value. get() empties
  // the future, so each one can be waited for once.
  static Outcome wait(std::future<Outcome>& future, std::chrono::seconds limit = 20s) {
    if (future.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "the bridge did not answer";
      return Outcome::failure("no answer");
    }
    return future.get();
  }
  Outcome call(json operation) {
    auto f = post(std::move(operation));
    return wait(f);
  }
  // The answer of a read_body: {data, done} with the data decoded.
  struct Chunk {
    bool ok = false;
    std::string error, data;
    bool done = false;
  };
  // Asks for the next piece of a body. An operation can answer with ready-made JSON text in
  // raw_json or with a value; both are brought to the same form here. Data that does not decode
  // becomes a visible marker, so the comparison in the test fails and shows why.
  Chunk read(uint64_t rid) {
    Outcome o = call({{"op", "read_body"}, {"rid", rid}});
    Chunk c;
    c.ok = o.ok;
    if (!o.ok) {
      c.error = o.error;
      return c;
    }
    json v = json::parse(o.raw_json.empty() ? o.value.dump() : o.raw_json);
    c.data = kir::base64_decode(v["data"].get<std::string>()).value_or("<bad base64>");
    c.done = v["done"].get<bool>();
    return c;
  }
  // Reads the body to its end; an error text when the transfer failed.
  std::string read_all(uint64_t rid, std::string* error = nullptr, size_t* largest = nullptr) {
    // Collects the pieces of successive reads until one says done. On an error it returns what had
    // arrived by then: for a body that stops half way the caller gets "abc" together with the
    // error text. *error is left alone on success, and *largest is only ever raised, so the caller
    // must set it first.
    std::string body;
    for (;;) {
      Chunk c = read(rid);
      if (!c.ok) {
        if (error) *error = c.error;
        return body;
      }
      if (largest) *largest = std::max(*largest, c.data.size());
      body += c.data;
      if (c.done) return body;
    }
  }
  // Runs again from the destructor when a test has called it already. The bridge object itself is
  // kept, so a test can still send it an operation after the shutdown and look at the refusal.
  void shutdown() {
    if (bridge_) bridge_->shutdown();
  }

 private:
  std::unique_ptr<kir::Bridge> bridge_;
};

// Fills in the two settings the tests share. Those that concern uploads and the test certificate
// keep their defaults, and the tests that need them set them on the result.
kir::Settings settings_for(const std::string& origin, const fs::path& cache) {
  kir::Settings s;
  s.server_origin = origin;
  s.app_cache_dir = cache.string();
  return s;
}

// Keys in extra replace those of the same name. A "headers" object in it is taken over as a whole.
json fetch_op(const std::string& url, json extra = json::object()) {
  json op = {{"op", "fetch"}, {"url", url}};
  op.update(extra);
  return op;
}

// The parts of a multipart/form-data body: the header block and the content of each.
struct FormPart {
  std::string headers, content;
};
// Cuts a body at its boundary lines. The boundary is everything after "boundary=" (9 characters),
// so it has to be the last parameter of the content type. Malformed input ends the loop early, and
// the caller notices by the number of parts.
std::vector<FormPart> parse_multipart(const std::string& content_type, const std::string& body) {
  std::vector<FormPart> parts;
  size_t b = content_type.find("boundary=");
  if (b == std::string::npos) return parts;
  std::string boundary = "--" + content_type.substr(b + 9);
  size_t pos = body.find(boundary);
  while (pos != std::string::npos) {
    pos += boundary.size();
    // A boundary followed by two more dashes closes the form; after any other one comes a line
    // break and a new part.
    if (body.compare(pos, 2, "--") == 0) break;
    pos += 2;  // CRLF
    size_t head_end = body.find("\r\n\r\n", pos);
    // Looked for from the end of the part's head and together with the line break before it, since
    // that break belongs to the delimiter and not to the content. For a content of "42" next is
    // head_end + 6, so the length taken below is 6 - 4 = 2.
    size_t next = body.find("\r\n" + boundary, head_end);
    if (head_end == std::string::npos || next == std::string::npos) break;
    parts.push_back(
        {body.substr(pos, head_end - pos), body.substr(head_end + 4, next - head_end - 4)});
    // Steps over the line break to the boundary text itself, which is where the top of the loop
    // expects pos to be.
    pos = next + 2;
  }
  return parts;
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Whole 8-byte
// words are filled and a remainder stays zero: with n = 19 the words at 0 and 8 are written and
// the last 3 bytes are '\\0'.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::string out(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = gen();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Status, headers and bodies

TEST(HttpBridge, AnswersStatusTextHeadersAndBody) {
  LoopbackServer server([](const LoopbackServer::Request& r, int fd, LoopbackServer&) {
    if (r.target == "/missing") {
      send_all(fd, response("HTTP/1.1 404 Not Found", "no such thing"));
    } else if (r.target == "/bare") {
      // The bridge is expected to fill in the usual phrase "Not Found" here, whereas for "/own"
      // the server's unusual text has to come through unchanged.
      send_all(fd, response("HTTP/1.1 404", "bare"));  // no reason phrase at all
    } else if (r.target == "/own") {
      send_all(fd, response("HTTP/1.1 200 Todo bien", "{}", "Content-Type: application/json\r\n"));
    } else if (r.target == "/fields") {
      // Two ways to spread a field over lines: the same name twice, to be joined as "one, two",
      // and a continuation line that starts with spaces, to be joined by a single space as "first
      // second".
      send_all(fd, response("HTTP/1.1 500 Internal Server Error", "",
                            "X-Many: one\r\nx-many: two\r\nX-Folded: first\r\n  second\r\n"));
    } else if (r.target == "/latin") {
      // Field bytes that are not UTF-8 are read as ISO-8859-1.
      send_all(fd, response("HTTP/1.1 404 Nada por aqu\xed", "", "X-Nombre: Jos\xe9\r\n"));
    } else if (r.target == "/created") {
      send_all(fd, response("HTTP/1.1 201 Created", "made"));
    } else if (r.target == "/empty") {
      // Written by hand because response() would add a Content-Length, and a 204 has no body to
      // measure.
      send_all(fd, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    }
  });
  TempDir temp;
  BridgeClient bridge(settings_for(server.origin(), temp.path));

  struct Case {
    std::string path;
    long status;
    std::string status_text;
    bool ok;
    std::string body;
    std::map<std::string, std::string> headers;
  };
  const Case cases[] = {
      {"/missing", 404, "Not Found", false, "no such thing", {}},
      {"/bare", 404, "Not Found", false, "bare", {}},
      {"/own", 200, "Todo bien", true, "{}", {{"content-type", "application/json"}}},
      {"/fields",
       500,
       "Internal Server Error",
       false,
       "",
       {{"x-many", "one, two"}, {"x-folded", "first second"}}},
      {"/latin", 404, "Nada por aquí", false, "", {{"x-nombre", "José"}}},
      {"/created", 201, "Created", true, "made", {{"content-length", "4"}}},
      {"/empty", 204, "No Content", true, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome head = bridge.call(fetch_op(server.url(c.path)));
    ASSERT_TRUE(head.ok) << head.error;
    EXPECT_EQ(head.value["status"], c.status);
    EXPECT_EQ(head.value["statusText"], c.status_text);
    EXPECT_EQ(head.value["ok"], c.ok);
    EXPECT_EQ(head.value["url"], server.url(c.path));
    for (const auto& [name, value] : c.headers) EXPECT_EQ(head.value["headers"][name], value);
    // Names have to arrive in lower case whatever the server wrote, so that the page can look them
    // up in one way.
    for (const auto& field : head.value["headers"].items()) {
      EXPECT_EQ(field.key().find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos)
          << field.key();
    }
    std::string error;
    // An empty body is read too: the 204 also has a request number, and the read that answers done
    // is what makes the bridge forget it.
    EXPECT_EQ(bridge.read_all(head.value["rid"].get<uint64_t>(), &error), c.body);
    EXPECT_EQ(error, "");
    // Once read to the end, the request is forgotten.
    auto again = bridge.read(head.value["rid"].get<uint64_t>());
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.error.find("desconocida"), std::string::npos) << again.error;
  }
}

TEST(HttpBridge, SendsMethodHeadersAndEveryBodyKind) {
  LoopbackServer server([](const LoopbackServer::Request&, int fd, LoopbackServer&) {
    send_all(fd, response("HTTP/1.1 200 OK", "ok"));
  });
  TempDir temp;
  // Larger than the server's 65536-byte receive buffer, so the upload takes several reads. The
  // known ending makes a cut-off file show up.
  const std::string file_bytes = random_bytes(300000, 7) + "tail";
  write_file(temp.path / "dbBackup.zip", file_bytes);
  kir::Settings settings = settings_for(server.origin(), temp.path / "cache");
  settings.app_data_dir = temp.path.string();  // the program packs its own archives there
  BridgeClient bridge(settings);

  struct Case {
    std::string label;
    json op;
    std::string method, content_type, body;
  };
  // The length is given because the first byte is zero; without it the string would be empty.
  const std::string bytes("\x00\x01\xfe\xff", 4);
  const Case cases[] = {
      {"json body",
       {{"method", "post"}, {"body", {{"kind", "json"}, {"value", {{"a", 1}, {"b", "ñ"}}}}}},
       "POST",
       "application/json",
       R"({"a":1,"b":"ñ"})"},
      {"json body with the caller's own type",
       {{"method", "POST"},
        {"headers", {{"content-type", "application/vnd.kir+json"}}},
        {"body", {{"kind", "json"}, {"value", json::array({1, 2})}}}},
       "POST",
       "application/vnd.kir+json",
       "[1,2]"},
      {"text body",
       {{"method", "PUT"}, {"body", {{"kind", "text"}, {"text", "hola"}}}},
       "PUT",
       "text/plain;charset=UTF-8",
       "hola"},
      {"bytes body carry no type",
       {{"method", "POST"}, {"body", {{"kind", "bytes"}, {"base64", kir::base64_encode(bytes)}}}},
       "POST",
       "",
       bytes},
      {"post without a body", {{"method", "POST"}}, "POST", "", ""},
      {"delete", {{"method", "DELETE"}}, "DELETE", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The position of the case in the table becomes the path, "/0", "/1" and so on. fetch_op
    // returns a new object, so the headers added below do not change the table, and they join
    // those a case brings along.
    json op = fetch_op(server.url("/" + std::to_string(&c - cases)), c.op);
    op["headers"]["Authorization"] = "Bearer tok";
    op["headers"]["X-Empty"] = "";
    Outcome head = bridge.call(op);
    ASSERT_TRUE(head.ok) << head.error;
    bridge.read_all(head.value["rid"].get<uint64_t>());
    // The requests run one after another and each is recorded before it is answered, so the last
    // one in the list belongs to this case.
    auto seen = server.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, c.body);
    // A missing type counts as an empty one here, which is how the table writes "no type".
    EXPECT_EQ(seen.headers.count("content-type") ? seen.headers["content-type"] : "",
              c.content_type);
    EXPECT_EQ(seen.headers["authorization"], "Bearer tok");
    EXPECT_TRUE(seen.headers.count("x-empty"));
    // This server never sends "100 Continue", so a client that announced an Expect header would
    // hold its body back until it gave up waiting.
    EXPECT_FALSE(seen.headers.count("expect"));
    if (c.method == "POST" || c.method == "PUT") {
      // Holds for the POST without a body as well, which must say 0 and not leave the length out.
      EXPECT_EQ(seen.headers["content-length"], std::to_string(c.body.size()));
    }
  }

  // A multipart upload: a text field, a file streamed from disk and bytes from the page.
  json parts = json::array({
      {{"name", "numero"}, {"value", "42"}},
      {{"name", "backup"},
       {"filePath", (temp.path / "dbBackup.zip").string()},
       {"filename", "dbBackup_42_Desktop.zip"},
       {"contentType", "application/zip"}},
      {{"name", "extra"}, {"base64", kir::base64_encode("abc")}, {"filename", "x.bin"}},
  });
  Outcome head = bridge.call(
      fetch_op(server.url("/upload"),
               {{"method", "POST"}, {"body", {{"kind", "multipart"}, {"parts", parts}}}}));
  ASSERT_TRUE(head.ok) << head.error;
  bridge.read_all(head.value["rid"].get<uint64_t>());
  auto seen = server.requests().back();
  // rfind limited to position 0 asks whether the text starts with this prefix; the boundary after
  // it differs from request to request.
  ASSERT_EQ(seen.headers["content-type"].rfind("multipart/form-data; boundary=", 0), 0u);
  auto form = parse_multipart(seen.headers["content-type"], seen.body);
  ASSERT_EQ(form.size(), 3u);
  EXPECT_NE(form[0].headers.find("name=\"numero\""), std::string::npos);
  EXPECT_EQ(form[0].content, "42");
  EXPECT_NE(form[1].headers.find("name=\"backup\"; filename=\"dbBackup_42_Desktop.zip\""),
            std::string::npos)
      << form[1].headers;
  EXPECT_NE(form[1].headers.find("Content-Type: application/zip"), std::string::npos);
  // Compared inside EXPECT_TRUE so that a failure prints one short message and not some 300000
  // random bytes twice.
  EXPECT_TRUE(form[1].content == file_bytes) << "file part differs";
  EXPECT_NE(form[2].headers.find("filename=\"x.bin\""), std::string::npos);
  EXPECT_EQ(form[2].content, "abc");
}

TEST(HttpBridge, RefusesMalformedRequestsBeforeSendingAnything) {
  LoopbackServer server([](const LoopbackServer::Request&, int fd, LoopbackServer&) {
    send_all(fd, response("HTTP/1.1 200 OK", ""));
  });
  TempDir temp;
  BridgeClient bridge(settings_for(server.origin(), temp.path));
  const std::string url = server.url("/");
  struct Case {
    std::string label;
    json op;
    std::string expected;  // part of the error text
  };
  const Case cases[] = {
      {"header value with a line break",
       fetch_op(url, {{"headers", {{"X-A", "1\r\nX-Injected: yes"}}}}), "salto de línea"},
      {"header name with a space", fetch_op(url, {{"headers", {{"X A", "1"}}}}),
       "nombre de cabecera"},
      {"GET with a body", fetch_op(url, {{"body", {{"kind", "text"}, {"text", "x"}}}}),
       "no lleva cuerpo"},
      {"unknown body kind", fetch_op(url, {{"method", "POST"}, {"body", {{"kind", "form"}}}}),
       "tipo de cuerpo"},
      {"bad base64",
       fetch_op(url, {{"method", "POST"}, {"body", {{"kind", "bytes"}, {"base64", "@@@"}}}}),
       "base64"},
      {"missing upload file",
       fetch_op(url,
                {{"method", "POST"},
                 {"body",
                  {{"kind", "multipart"},
                   {"parts", json::array({{{"name", "f"},
                                           {"filePath", (temp.path / "nope.zip").string()}}})}}}}),
       "nope.zip: No such file or directory (os error 2)"},
      {"negative time-out", fetch_op(url, {{"timeout", -1}}), "timeout"},
      {"method with a space", fetch_op(url, {{"method", "GET X"}}), "método"},
      {"read of an unknown request", {{"op", "read_body"}, {"rid", 999}}, "desconocida"},
      {"read without a request number", {{"op", "read_body"}}, "rid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome o = bridge.call(c.op);
    // Stops at the first case that is accepted, since it would have no error text to compare.
    ASSERT_FALSE(o.ok);
    EXPECT_NE(o.error.find(c.expected), std::string::npos) << o.error;
  }
  // The server runs and would answer 200, so an empty list shows that each refusal came before a
  // request went out.
  EXPECT_TRUE(server.requests().empty());
}

// ---------------------------------------------------------------------------------------------
// Failures, time-outs, cancel

TEST(HttpBridge, ConnectFailuresAndTimeOutsAnswerLibcurlsText) {
  // A listener whose accept queue is full and never drained: the system drops further
  // connection attempts, so a client waits for the handshake until its connect time-out.
  int full_port = 0;
  // Nobody accepts on this socket. The three connections below overfill its queue of minimal
  // length, and they stay open until the end of the test so that no place becomes free.
  int full = listen_loopback(0, &full_port);
  ASSERT_GE(full, 0);
  std::vector<int> queued;
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, because a connect to a full queue would otherwise hold up the test itself.
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(full_port);
    ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    queued.push_back(c);
  }
  std::this_thread::sleep_for(100ms);

  LoopbackServer slow([](const LoopbackServer::Request& r, int fd, LoopbackServer& self) {
    if (r.target == "/silent") {
      self.stall(10s);  // never answers within the client's time-out
    } else if (r.target == "/half") {
      // Announces 100 bytes and sends 3, so the head and "abc" arrive and the transfer then waits
      // for the rest until the client's time-out.
      send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabc");
      self.stall(10s);
    }
  });
  // Taken while the other listeners are open, so the system cannot hand out one of their ports.
  int closed_port = free_port();

  struct Case {
    std::string label;
    int port;
    json op;
    std::string head_error;  // empty: the head arrives and the body read fails instead
    std::string body_error;
  };
  const Case cases[] = {
      {"nothing listens", closed_port, fetch_op(origin_of(closed_port)),
       "Couldn't connect to server", ""},
      {"handshake never completes", full_port,
       fetch_op(origin_of(full_port), {{"connectTimeout", 300}}), "Timeout was reached", ""},
      {"server never answers", slow.port(), fetch_op(slow.url("/silent"), {{"timeout", 300}}),
       "Timeout was reached", ""},
      {"body stops half way", slow.port(), fetch_op(slow.url("/half"), {{"timeout", 500}}), "",
       "Timeout was reached"},
  };
  TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case has its own port and so its own server origin, which is fixed in the settings when
    // a client is made.
    BridgeClient bridge(settings_for(origin_of(c.port), temp.path));
    auto start = std::chrono::steady_clock::now();
    Outcome head = bridge.call(c.op);
    if (!c.head_error.empty()) {
      ASSERT_FALSE(head.ok);
      EXPECT_EQ(head.error, c.head_error);
    } else {
      ASSERT_TRUE(head.ok) << head.error;
      std::string error;
      EXPECT_EQ(bridge.read_all(head.value["rid"].get<uint64_t>(), &error), "abc");
      EXPECT_EQ(error, c.body_error);
    }
    // Far below the 10 s the servers would keep quiet (no timing target, only "it gave up").
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  }
  for (int c : queued) ::close(c);
  ::close(full);
}

TEST(HttpBridge, CancelEndsAWaitingReadAndForgetsTheRequest) {
  LoopbackServer server([](const LoopbackServer::Request&, int fd, LoopbackServer& self) {
    // A complete head with no byte of the announced body: the fetch can answer, but a read finds
    // nothing and has to wait.
    send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
    self.stall(10s);
  });
  TempDir temp;
  BridgeClient bridge(settings_for(server.origin(), temp.path));
  Outcome head = bridge.call(fetch_op(server.url("/slow")));
  ASSERT_TRUE(head.ok) << head.error;
  const uint64_t rid = head.value["rid"].get<uint64_t>();

  auto pending = bridge.post({{"op", "read_body"}, {"rid", rid}});
  // Running into the 200 ms limit is the wanted result. It shows that the read is still waiting
  // when the cancel comes.
  EXPECT_EQ(pending.wait_for(200ms), std::future_status::timeout);  // nothing arrived yet
  for (const char* op : {"cancel_body", "cancel"}) {
    Outcome cancelled = bridge.call({{"op", op}, {"rid", rid}});
    ASSERT_TRUE(cancelled.ok) << cancelled.error;  // the second one finds nothing: still null
    EXPECT_TRUE(cancelled.value.is_null());
  }
  // The read that was waiting ends as a normal, empty last piece and not as an error. A new read
  // of the same number fails, because the request is gone.
  Outcome read = BridgeClient::wait(pending);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(json::parse(read.raw_json), json({{"data", ""}, {"done", true}}));
  EXPECT_FALSE(bridge.read(rid).ok);
}

TEST(HttpBridge, RunsRequestsInParallelAndShutdownAnswersTheWaitingOnes) {
  // "/first" only answers once "/second" has arrived: one request at a time would never end.
  LoopbackServer server([](const LoopbackServer::Request& r, int fd, LoopbackServer& self) {
    // Returning without an answer closes the connection, so requests that ran one at a time would
    // show up as a failed fetch and not as a hang.
    if (r.target == "/first" && !self.wait_for_request("/second", 10s)) return;
    if (r.target == "/forever") {
      self.stall(10s);
      return;
    }
    send_all(fd, response("HTTP/1.1 200 OK", r.target));
  });
  TempDir temp;
  BridgeClient bridge(settings_for(server.origin(), temp.path));
  auto first = bridge.post(fetch_op(server.url("/first")));
  // Makes sure "/first" is already being served before the second request starts; otherwise the
  // order of the two would be open.
  ASSERT_TRUE(server.wait_for_request("/first", 5s));
  auto second = bridge.post(fetch_op(server.url("/second")));
  Outcome a = BridgeClient::wait(first, 8s), b = BridgeClient::wait(second, 8s);
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(bridge.read_all(a.value["rid"].get<uint64_t>()), "/first");

  auto forever = bridge.post(fetch_op(server.url("/forever")));
  ASSERT_TRUE(server.wait_for_request("/forever", 5s));
  // Called while "/forever" is still stalling. The waiting fetch must be answered with an error,
  // well before the server's 10 s are over.
  bridge.shutdown();
  Outcome cut = BridgeClient::wait(forever, 5s);
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.error, "la petición HTTP se canceló");
  // An operation after the shutdown still gets its answer, so the page is not left waiting.
  Outcome late = bridge.call(fetch_op(server.url("/second")));
  EXPECT_EQ(late.error, "el puente HTTP está cerrado");
}

// ---------------------------------------------------------------------------------------------
// Redirects

TEST(HttpBridge, FollowsRedirectsOnlyWithinTheServerOrigin) {
  LoopbackServer other([](const LoopbackServer::Request&, int fd, LoopbackServer&) {
    send_all(fd, response("HTTP/1.1 200 OK", "other"));
  });
  const std::string away = other.url("/stolen");
  LoopbackServer server([away](const LoopbackServer::Request& r, int fd, LoopbackServer&) {
    const std::string& t = r.target;
    if (t == "/see-other") {
      send_all(fd, response("HTTP/1.1 303 See Other", "", "Location: /final\r\n"));
    } else if (t == "/temporary") {
      // A relative target, resolved against "/temporary" to "/final"; the 303 above uses an
      // absolute path.
      send_all(fd, response("HTTP/1.1 307 Temporary Redirect", "", "Location: final\r\n"));
    } else if (t == "/away") {
      // The address is a different port on the same host, which is enough to make it another
      // origin.
      send_all(fd, response("HTTP/1.1 302 Found", "moved", "Location: " + away + "\r\n"));
    } else if (t.rfind("/loop", 0) == 0) {
      // "/loop" has 5 characters, so "/loop3" gives 3 and points to "/loop4". The chain has no end
      // of its own; the client has to stop.
      int n = std::stoi(t.substr(5));
      send_all(fd, response("HTTP/1.1 302 Found", "",
                            "Location: /loop" + std::to_string(n + 1) + "\r\n"));
    } else {
      // Echoes method and body, so the answer shows what the last request looked like: "GET "
      // after a 303, "POST payload" after a 307.
      send_all(fd, response("HTTP/1.1 200 OK", r.method + " " + r.body));
    }
  });
  TempDir temp;
  BridgeClient bridge(settings_for(server.origin(), temp.path));
  const json text_body = {{"kind", "text"}, {"text", "payload"}};
  struct Case {
    std::string label, path;
    json extra;
    long status;
    std::string url_path, body;
  };
  // When a redirect is not followed, its own answer is handed over with status 302. From "/loop0"
  // five steps lead to "/loop5", so the sixth answer is the one returned and its address the one
  // reported.
  const Case cases[] = {
      {"303 turns a POST into a GET",
       "/see-other",
       {{"method", "POST"}, {"body", text_body}},
       200,
       "/final",
       "GET "},
      {"307 repeats the POST and its body",
       "/temporary",
       {{"method", "POST"}, {"body", text_body}},
       200,
       "/final",
       "POST payload"},
      {"another origin is not followed", "/away", json::object(), 302, "/away", "moved"},
      {"five redirects at most", "/loop0", json::object(), 302, "/loop5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome head = bridge.call(fetch_op(server.url(c.path), c.extra));
    ASSERT_TRUE(head.ok) << head.error;
    EXPECT_EQ(head.value["status"], c.status);
    EXPECT_EQ(head.value["url"], server.url(c.url_path));
    EXPECT_EQ(bridge.read_all(head.value["rid"].get<uint64_t>()), c.body);
  }
  // Status and address alone would not prove that nothing was sent; the other server has to have
  // seen no request.
  EXPECT_TRUE(other.requests().empty());
  // After a 303 the body and its type are gone.
  for (const auto& r : server.requests()) {
    // The 307 also ends at "/final", but as a POST that keeps its body and type, so the method
    // tells the two apart.
    if (r.target == "/final" && r.method == "GET") {
      EXPECT_FALSE(r.headers.count("content-type"));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Large bodies, cookies

TEST(HttpBridge, LargeBodyArrivesWholeInBoundedChunks) {
  // More than the bridge buffers while nobody reads: the transfer pauses and resumes.
  const std::string big = random_bytes(kir::http::kBufferLimit + 5 * 1024 * 1024 + 3, 11);
  // Captured by reference, which works because big is declared before the server and so outlives
  // its connection threads.
  LoopbackServer server([&big](const LoopbackServer::Request&, int fd, LoopbackServer&) {
    send_all(fd, response("HTTP/1.1 200 OK", big));
  });
  TempDir temp;
  BridgeClient bridge(settings_for(server.origin(), temp.path));
  Outcome head = bridge.call(fetch_op(server.url("/big")));
  ASSERT_TRUE(head.ok) << head.error;
  std::this_thread::sleep_for(500ms);  // lets the buffer fill up to its limit
  size_t largest = 0;
  std::string error;
  std::string got = bridge.read_all(head.value["rid"].get<uint64_t>(), &error, &largest);
  EXPECT_EQ(error, "");
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big) << "the body differs";
  EXPECT_LE(largest, kir::http::kMaxChunk);
}

TEST(HttpBridge, ABodyPastTheCallersLimitFailsWithAClearError) {
  const std::string big = random_bytes(3 * 1024 * 1024, 5);
  LoopbackServer server([&big](const LoopbackServer::Request&, int fd, LoopbackServer&) {
    send_all(fd, response("HTTP/1.1 200 OK", big));
  });
  TempDir temp;
  BridgeClient bridge(settings_for(server.origin(), temp.path));
  struct Case {
    json limit;
    std::string error;  // empty: the body arrives whole
  };
  // 3 MiB are 3145728 bytes. A limit of 3145727 fails and one of exactly 3145728 passes, so the
  // limit itself is still allowed. The double values check that a whole number written as a
  // floating one is accepted.
  const Case cases[] = {
      {1024 * 1024, "http: la respuesta pasa del límite de 1048576 bytes fijado para la petición"},
      {double(big.size() - 1), "http: la respuesta pasa del límite de 3145727 bytes"},
      {double(big.size()), ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit.dump());
    json extra = json::object();
    // The null case leaves the key out altogether, to show what happens without a limit.
    if (!c.limit.is_null()) extra["maxBodyBytes"] = c.limit;
    Outcome head = bridge.call(fetch_op(server.url("/big"), extra));
    ASSERT_TRUE(head.ok) << head.error;
    std::string error;
    std::string got = bridge.read_all(head.value["rid"].get<uint64_t>(), &error);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(got == big);
    } else {
      // Only the beginning is compared, as long as the expected text. The fetch itself succeeded
      // before this: the limit shows up while the body is read.
      EXPECT_EQ(error.substr(0, c.error.size()), c.error);
      EXPECT_LE(got.size(), c.limit.get<size_t>());
    }
  }
  // Zero, a negative number, a fraction and a number written as text are refused by the fetch,
  // with the name of the option in the error.
  for (const json& bad : {json(0), json(-5), json(1.5), json("10")}) {
    Outcome refused = bridge.call(fetch_op(server.url("/big"), {{"maxBodyBytes", bad}}));
    EXPECT_NE(refused.error.find("maxBodyBytes"), std::string::npos) << bad.dump();
  }
}

// A file part sends only a song or one of the program's own archives, whatever the page names.
TEST(HttpBridge, UploadsOnlySongsAndTheProgramsOwnArchives) {
  LoopbackServer server([](const LoopbackServer::Request&, int fd, LoopbackServer&) {
    send_all(fd, response("HTTP/1.1 200 OK", "ok"));
  });
  TempDir temp;
  fs::create_directories(temp.path / "data");
  fs::create_directories(temp.path / "music");
  write_file(temp.path / "data" / "cloud_backup.tmp.zip", "PK-archive");
  write_file(temp.path / "music" / "Tema.MP3", "ID3-song");
  write_file(temp.path / "music" / "tema.m4a", "m4a-song");
  write_file(temp.path / "elsewhere.zip", "PK-other");
  write_file(temp.path / "notes.txt", "private notes");
  // The two links check that the target of a link decides and not its name: a song's name that
  // leads to a system file is refused, while a link from outside the data folder to the program's
  // archive is accepted.
  fs::create_symlink("/etc/passwd", temp.path / "music" / "passwd.mp3");
  fs::create_symlink(temp.path / "data" / "cloud_backup.tmp.zip", temp.path / "backup-link.zip");
  // A folder with a song's extension: the name alone would pass, so the failure has to come from
  // opening it.
  fs::create_directories(temp.path / "music" / "folder.mp3");
  kir::Settings settings = settings_for(server.origin(), temp.path / "cache");
  settings.app_data_dir = (temp.path / "data").string();
  BridgeClient bridge(settings);

  auto upload = [&](const fs::path& file) {
    return fetch_op(server.url("/upload"),
                    {{"method", "POST"},
                     {"body",
                      {{"kind", "multipart"},
                       {"parts", json::array({{{"name", "f"}, {"filePath", file.string()}}})}}}});
  };
  // The common start of the refusals. Each case adds the path as the page gave it, also for a
  // link, where the file behind it has another name.
  const std::string refused =
      "http.fetch: solo se envían canciones (.mp3, .m4a) y las copias de "
      "seguridad del programa, no ";
  struct Case {
    fs::path file;
    std::string sent;   // the bytes that must reach the server, when allowed
    std::string error;  // the refusal, when not
  };
  const Case cases[] = {
      {temp.path / "data" / "cloud_backup.tmp.zip", "PK-archive", ""},
      {temp.path / "music" / "Tema.MP3", "ID3-song", ""},
      {temp.path / "music" / "tema.m4a", "m4a-song", ""},
      {temp.path / "backup-link.zip", "PK-archive", ""},
      {"/etc/passwd", "", refused + "/etc/passwd"},
      {temp.path / "music" / "passwd.mp3", "", refused + (temp.path / "music/passwd.mp3").string()},
      {temp.path / "elsewhere.zip", "", refused + (temp.path / "elsewhere.zip").string()},
      {temp.path / "notes.txt", "", refused + (temp.path / "notes.txt").string()},
      {temp.path / "music" / "folder.mp3", "", "Is a directory (os error 21)"},
      {"/dev/zero", "", "http.fetch: no se pudo leer el archivo /dev/zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    // The count before the call lets each case tell whether its own request reached the server,
    // without clearing the list.
    const size_t before = server.requests().size();
    Outcome head = bridge.call(upload(c.file));
    if (c.error.empty()) {
      ASSERT_TRUE(head.ok) << head.error;
      bridge.read_all(head.value["rid"].get<uint64_t>());
      ASSERT_EQ(server.requests().size(), before + 1);
      const std::string body = server.requests().back().body;
      EXPECT_NE(body.find(c.sent), std::string::npos);
      // Named after the path the page gave, also when it is a link.
      EXPECT_NE(body.find("filename=\"" + c.file.filename().string() + "\""), std::string::npos)
          << body;
    } else {
      EXPECT_FALSE(head.ok);
      EXPECT_NE(head.error.find(c.error), std::string::npos) << head.error;
      EXPECT_EQ(server.requests().size(), before);
    }
  }
}

TEST(HttpBridge, CookiesAreSharedAndKeptInTheCacheFolder) {
  LoopbackServer server([](const LoopbackServer::Request& r, int fd, LoopbackServer&) {
    if (r.target == "/login") {
      // Max-Age gives the cookie an hour, so it is still valid when the second client starts.
      send_all(fd, response("HTTP/1.1 200 OK", "",
                            "Set-Cookie: session=abc123; Path=/; Max-Age=3600\r\n"));
    } else {
      auto it = r.headers.find("cookie");
      send_all(fd, response("HTTP/1.1 200 OK", it == r.headers.end() ? "none" : it->second));
    }
  });
  TempDir temp;
  // The test creates neither of these two folders; the bridge has to do that before it can write
  // its cookie file.
  const fs::path cache = temp.path / "cache" / "org.kirtavelin.test";
  {
    BridgeClient bridge(settings_for(server.origin(), cache));
    EXPECT_EQ(
        bridge.read_all(bridge.call(fetch_op(server.url("/who"))).value["rid"].get<uint64_t>()),
        "none");
    Outcome login = bridge.call(fetch_op(server.url("/login")));
    bridge.read_all(login.value["rid"].get<uint64_t>());
    Outcome who = bridge.call(fetch_op(server.url("/who")));
    EXPECT_EQ(bridge.read_all(who.value["rid"].get<uint64_t>()), "session=abc123");
    // Written as soon as the cookie came, while the program runs: a crash keeps the login.
    bool written = false;
    for (int i = 0; i < 200 && !written; ++i) {
      // The cookie file puts a tab between name and value. Up to 200 tries of 10 ms give the
      // bridge about 2 s, and the loop ends as soon as the text is there.
      written = read_file(cache / "cookies.txt").find("session\tabc123") != std::string::npos;
      if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(written) << "the cookie file was not written while running";
  }  // shutdown writes the file again
  const fs::path file = cache / "cookies.txt";
  ASSERT_TRUE(fs::exists(file));
  // The file holds a login, so its owner may read and write it and nobody else has any permission.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(read_file(file).find("session\tabc123"), std::string::npos);

  // A new client that shares nothing with the first but the folder. If the server sees the cookie
  // now, it was read back from the file.
  BridgeClient next_run(settings_for(server.origin(), cache));
  Outcome who = next_run.call(fetch_op(server.url("/who")));
  EXPECT_EQ(next_run.read_all(who.value["rid"].get<uint64_t>()), "session=abc123");
}

// ---------------------------------------------------------------------------------------------
// HTTPS

// `openssl s_server` on a loopback port with a certificate for 127.0.0.1, serving the files of
// its folder (-WWW). Started and stopped by the test.
class TlsServer {
 public:
  // Makes a key and a self-signed certificate, starts the server and waits until it accepts. A
  // step that fails leaves ready_ false without throwing, so the test can be skipped where openssl
  // does not work.
  explicit TlsServer(const fs::path& dir) : dir_(dir) {
    const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    // -nodes leaves the key without a passphrase, which the server would otherwise ask for. The
    // address in the certificate is what the client compares with the host in the URL. Being
    // self-signed, the same file also serves as the root to trust.
    if (run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1"}) != 0) {
      return;
    }
    port_ = free_port();
    // -WWW answers the files of its working folder.
    pid_ = spawn({"openssl", "s_server", "-quiet", "-WWW", "-accept",
                  "127.0.0.1:" + std::to_string(port_), "-cert", cert, "-key", key},
                 dir.string());
    // Plain TCP connections, up to 100 of them 50 ms apart, so about 5 s in all. The condition on
    // pid_ skips the wait when the process could not be started.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {  // until it listens
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr = loopback(port_);
      bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (up) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  ~TlsServer() {
    // The check matters: with the initial value -1, kill would signal every process this user may
    // signal. The waitpid after it collects the child so that no zombie stays behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string cert() const { return (dir_ / "cert.pem").string(); }

 private:
  // Starts a program found through PATH with its output discarded, in the folder cwd when one is
  // given, and returns its process number or -1. The pointers in argv lead into args, which has to
  // live until posix_spawnp returns.
  static pid_t spawn(const std::vector<std::string>& args, const std::string& cwd = "") {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // posix_spawnp returns an error number and not -1, and leaves pid unspecified when it fails,
    // so the value is set back here.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  int run(const std::vector<std::string>& args) {
    pid_t pid = spawn(args);
    if (pid <= 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A process ended by a signal has no exit code and counts as -1, so the caller can treat
    // anything but 0 as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(HttpBridgeTls, TrustsTheTestRootOnlyWhenConfigured) {
  TempDir temp;
  const fs::path www = temp.path / "www";
  fs::create_directories(www);
  // Larger than the bridge's buffer by 2 MiB, so that with nobody reading the transfer has to
  // pause over TLS too.
  const std::string big = random_bytes(kir::http::kBufferLimit + 2 * 1024 * 1024, 5);
  write_file(www / "catalogue.db", big);
  TlsServer server(www);
  if (!server.ready()) GTEST_SKIP() << "openssl s_server could not be started";

  {
    SCOPED_TRACE("system roots alone");
    BridgeClient bridge(settings_for(server.origin(), temp.path / "cache"));
    Outcome head = bridge.call(fetch_op(server.origin() + "catalogue.db"));
    ASSERT_FALSE(head.ok);
    // The same server and file as in the second half, so the missing root is what makes the
    // difference. The text is libcurl's own for a certificate it does not accept.
    EXPECT_EQ(head.error, "SSL peer certificate or SSH remote key was not OK");
  }
  {
    SCOPED_TRACE("with the test root");
    kir::Settings settings = settings_for(server.origin(), temp.path / "cache");
    // The one setting that differs from the first half; it names the server's own certificate as a
    // root.
    settings.test_ca_file = server.cert();
    BridgeClient bridge(settings);
    Outcome head =
        bridge.call(fetch_op(server.origin() + "catalogue.db", {{"connectTimeout", 5000}}));
    ASSERT_TRUE(head.ok) << head.error;
    EXPECT_EQ(head.value["status"], 200);
    std::this_thread::sleep_for(300ms);  // the buffer fills, the TLS transfer pauses
    std::string error;
    std::string got = bridge.read_all(head.value["rid"].get<uint64_t>(), &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big) << "the body differs";
  }
}

}  // namespace
