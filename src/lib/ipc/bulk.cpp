/*
 * Large answers and answers of bytes wait in a store under a one-time token, while the reply to
 * the page carries only that token and the kind. frame_answer_bulk chooses between this path and
 * an ordinary reply. The functions in `page` build the address for a token, get the token back
 * from an address, and decide whether a fetch may have it. Every access to the store's entries and
 * byte count happens under its mutex.
 */
#include "ipc/bulk.hpp"

#include "core/file_answer.hpp"
#include "ipc/page.hpp"
#include "ipc/url.hpp"

namespace kir {

BulkStore::BulkStore(std::chrono::milliseconds lifetime) : lifetime_(lifetime) {}

std::string BulkStore::put(BulkBody body) {
  std::string token = page::new_nonce();
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  sweep_locked(now);
  // Counted before the body is moved into its entry, as the move may leave data empty.
  bytes_ += body.data.size();
  entries_.insert_or_assign(token, Entry{std::move(body), now + lifetime_});
  return token;
}

// Hands a body out once: the entry is erased, so a second call with the same token finds nothing.
// Sweeping first means an expired entry is not found either.
std::optional<BulkBody> BulkStore::take(std::string_view token) {
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  sweep_locked(now);
  auto it = entries_.find(token);
  if (it == entries_.end()) return std::nullopt;
  BulkBody body = std::move(it->second.body);
  bytes_ -= body.data.size();
  entries_.erase(it);
  return body;
}

void BulkStore::sweep() {
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  sweep_locked(now);
}

// Takes no lock itself: the caller must already hold mutex_. An entry whose expiry equals `now` is
// dropped too.
void BulkStore::sweep_locked(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.expires <= now) {
      bytes_ -= it->second.body.data.size();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t BulkStore::held() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

size_t BulkStore::held_bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// Bytes go in bulk whatever their size; JSON text only above the threshold, so text of exactly
// kBulkThreshold characters stays in the reply. A failure never does.
bool goes_bulk(const Outcome& outcome) {
  return outcome.ok && (outcome.is_bytes || outcome.raw_json.size() > kBulkThreshold);
}

BulkBody bulk_body_of(Outcome&& outcome) {
  BulkBody body;
  if (outcome.is_bytes) {
    body.data.swap(outcome.bytes);
    body.kind = outcome.bytes_kind;
  } else {
    body.data.swap(outcome.raw_json);
  }
  return body;
}

Outcome outcome_of(BulkBody&& body) {
  // Compared as text: two `const char*` would compare addresses.
  return body.kind == std::string_view("json")
             ? Outcome::success_raw(std::move(body.data))
             : Outcome::success_bytes(std::move(body.data), body.kind);
}

std::string frame_answer_bulk(const json& id, Outcome outcome, BulkStore& store) {
  // Must come first: bytes still in their file have to be in the outcome before bulk_body_of swaps
  // them out.
  read_answer_file(outcome);
  if (!goes_bulk(outcome)) return page::frame_answer(id, outcome);
  BulkBody body = bulk_body_of(std::move(outcome));
  const char* kind = body.kind;
  const std::string token = store.put(std::move(body));
  return frame_bulk_reply(id, token, kind);
}

std::string frame_bulk_reply(const json& id, std::string_view token, const char* kind,
                             bool mapped) {
  // Invalid UTF-8 in the id is replaced, where the default handler would throw. Token and kind are
  // appended unescaped, so neither may contain a quote or backslash.
  std::string framed = "{\"id\":" + id.dump(-1, ' ', false, json::error_handler_t::replace);
  framed.append(",\"bulk\":{\"token\":\"").append(token);
  framed.append("\",\"kind\":\"").append(kind).append("\"");
  if (mapped) framed.append(",\"mapped\":true");
  framed.append("}}");
  return framed;
}

namespace page {

namespace {
constexpr std::string_view kBulkPath = "/bulk/";

// Tokens from put() must keep this form, 32 lowercase hex digits, or bulk_token refuses their
// addresses.
bool is_token(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}
}  // namespace

std::string bulk_url(std::string_view token) {
  return std::string(kScheme) + "://" + kHost + std::string(kBulkPath) + std::string(token);
}

std::optional<std::string> bulk_token(std::string_view url) {
  auto parsed = parse_url(std::string(url));
  if (!parsed || parsed->scheme != kScheme || parsed->host != kHost) return std::nullopt;
  // The whole address must be exactly the one bulk_url gives: no query, fragment or other path.
  const size_t slash = url.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view token = url.substr(slash + 1);
  // Rebuilding the address catches what the token's form alone lets through, such as "/bulk/x?/"
  // followed by 32 hex digits.
  if (!is_token(token) || url != bulk_url(token)) return std::nullopt;
  return std::string(token);
}

bool bulk_fetch_allowed(std::string_view page_url, const char* origin, const char* nonce_header,
                        const std::string& nonce) {
  if (!is_own_url(page_url)) return false;
  // A request without an origin passes this test; one that names an origin must match exactly.
  if (origin != nullptr && std::string_view(origin) != std::string(kScheme) + "://" + kHost) {
    return false;
  }
  // The token itself is the proof of a fetch from the page world, which never holds the nonce;
  // a request that names a nonce must name the channel's.
  return nonce_header == nullptr || (!nonce.empty() && std::string_view(nonce_header) == nonce);
}

}  // namespace page
}  // namespace kir
