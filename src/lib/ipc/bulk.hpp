// The bulk path: large answers (rows, file bytes, HTTP bodies) leave the host as bytes that the
// page reads natively, not as JSON text inside the channel's reply. The host keeps the answer's
// body under a fresh random token and replies {"id": ID, "bulk": {"token": T, "kind": K}}; the
// page then fetches the body once, by token: in the window from kir://app/bulk/T (same origin and
// nonce as the channel), in the headless host with a "bulk" request on its pipe. A token is
// single use and lapses after a short time; it names an answer in memory, never a file.
//
// Kinds: "json" (JSON text, such as the rows of a select), "bytes" (a file's contents) and "rows"
// (a select's rows as one binary body, bridges/sql_statements.hpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/outcome.hpp"

namespace kir {

// A JSON answer longer than this leaves on the bulk path; a shorter one stays in the reply,
// where a second request would cost more than it saves.
inline constexpr size_t kBulkThreshold = size_t(64) << 10;

struct BulkBody {
  std::string data;
  const char* kind = "json";  // "json", "bytes" or "rows"
};

// The answers waiting to be fetched. Safe to use from any thread.
class BulkStore {
 public:
  explicit BulkStore(std::chrono::milliseconds lifetime = std::chrono::seconds(30));

  // Keeps the body and answers its token (32 random hexadecimal digits).
  std::string put(BulkBody body);
  // The body kept under the token, which is forgotten; nothing for a token that is unknown,
  // already taken or past its lifetime.
  std::optional<BulkBody> take(std::string_view token);
  // Frees the bodies past their lifetime.
  void sweep();
  // How many bodies, and how many bytes, are waiting.
  size_t held() const;
  size_t held_bytes() const;
  // How long a body is kept unread.
  std::chrono::milliseconds lifetime() const { return lifetime_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    BulkBody body;
    Clock::time_point expires;
  };
  void sweep_locked(Clock::time_point now);

  const std::chrono::milliseconds lifetime_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  size_t bytes_ = 0;
};

// Whether the answer leaves on the bulk path: bytes always, JSON text past kBulkThreshold.
bool goes_bulk(const Outcome& outcome);

// The body of an answer that goes bulk: its bytes, of their kind, or its JSON text.
BulkBody bulk_body_of(Outcome&& outcome);
// The answer a body came from, for one that could not leave as a body after all.
Outcome outcome_of(BulkBody&& body);

// The framed answer to request `id`: when the answer goes bulk its body moves into `store` and the
// reply names its token; otherwise the reply carries the answer (page::frame_answer).
std::string frame_answer_bulk(const json& id, Outcome outcome, BulkStore& store);

// The reply naming a bulk answer's token and kind. `mapped` says that the body already waits in
// the page's own process as shared memory (taken by token there), not in a BulkStore.
std::string frame_bulk_reply(const json& id, std::string_view token, const char* kind,
                             bool mapped = false);

namespace page {

// The address the page fetches a token's body from.
std::string bulk_url(std::string_view token);
// The token of a bulk address of our own page (kir://app/bulk/TOKEN), or nothing.
std::optional<std::string> bulk_token(std::string_view url);
// The request header that carries the channel's nonce on a bulk fetch.
inline constexpr const char* kNonceHeader = "X-Kir-Nonce";

// Whether a bulk fetch may be answered: the web view shows our own page and the request comes from
// our own origin (no Origin header, or ours); a nonce header, when sent, must be the channel's.
// The random single-use token, handed only to our own page over the checked channel, is the
// proof otherwise.
bool bulk_fetch_allowed(std::string_view page_url, const char* origin, const char* nonce_header,
                        const std::string& nonce);

}  // namespace page
}  // namespace kir
