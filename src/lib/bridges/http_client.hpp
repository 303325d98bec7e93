// The HTTP bridge's transfers: one thread runs a libcurl multi loop for every request, so that
// requests run in parallel and the caller's thread never waits on the network.
//
// A fetch is answered as soon as the status line and the header fields have arrived; the body
// keeps arriving into a buffer of the request, which read_body empties chunk by chunk. A request
// is forgotten once its body was read to the end, or when it is cancelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bridges/http_request.hpp"
#include "core/json.hpp"
#include "core/outcome.hpp"
#include "core/settings.hpp"

namespace kir::http {

// The most body bytes one read_body answer carries.
inline constexpr size_t kMaxChunk = 8 * 1024 * 1024;
// A body buffer this full stops reading from the server until the page takes some of it
// (HTTP/1 transfers; HTTP/2 streams keep arriving, see http_client.cpp).
inline constexpr size_t kBufferLimit = 32 * 1024 * 1024;
// Redirects followed for one request, each only while it stays on the server origin.
inline constexpr int kMaxRedirects = 5;

class Client {
 public:
  // Reads the cookie file of `settings.app_cache_dir` and starts the transfer thread.
  explicit Client(const Settings& settings);
  ~Client();  // shutdown()
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Answers {rid, status, statusText, ok, url, headers}, libcurl's error text, or the text of
  // a malformed operation. The operation is decoded on the transfer thread: a bytes body can be
  // tens of megabytes of base64.
  void fetch(json operation, Reply reply);
  // Answers {data: base64, done} once some body is there or the transfer has ended.
  void read_body(uint64_t rid, Reply reply);
  // Aborts the transfer and forgets it; answers null (also for a request already forgotten).
  void cancel(uint64_t rid, Reply reply);
  // Aborts every transfer, answers whatever still waits with an error, writes the cookie file
  // and joins the thread. Idempotent.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kir::http
