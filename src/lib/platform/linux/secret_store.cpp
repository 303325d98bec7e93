/*
 * Keeps, reads and deletes secrets by key through libsecret's blocking calls, each bounded by a
 * time limit. Each operation creates its own CancelAfter, whose thread cancels the call's
 * GCancellable when the limit passes, and hands any error to failure_of, which turns it into a
 * result with a message. The operations share only the constant schema, so an item stored under a
 * key is found again by the same "key" attribute.
 */
#include "commands/secret_store.hpp"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kir::commands {
namespace {

// The static keeps the returned pointer valid after the call. The entry with a null name ends the
// attribute list.
const SecretSchema* schema() {
  static const SecretSchema value = {"org.kirtavelin.desktop.Secret",
                                     SECRET_SCHEMA_NONE,
                                     {
                                         {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// A secret service that waits for a prompt nobody can answer (a locked collection on a machine
// without a prompter) would hold the calling worker forever: every call is cancelled after a
// fixed time and then reports the store as unavailable.
constexpr std::chrono::seconds kTimeLimit{15};

class CancelAfter {
 public:
  explicit CancelAfter(std::chrono::seconds limit) : cancellable_(g_cancellable_new()) {
    // Started in the body, once the mutex, condition and flags that the thread uses have been
    // initialised.
    timer_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      // The predicate is tested under the lock before waiting, so a call that finishes before this
      // thread gets here is still noticed, and a spurious wake does not cancel early.
      if (!wake_.wait_for(lock, limit, [this] { return finished_; })) {
        expired_ = true;
        g_cancellable_cancel(cancellable_);
      }
    });
  }
  // The order matters: the flag is set under the lock, the thread is woken and joined, and only
  // then is the cancellable released, since the thread may still be cancelling it.
  ~CancelAfter() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    timer_.join();
    g_object_unref(cancellable_);
  }
  CancelAfter(const CancelAfter&) = delete;
  CancelAfter& operator=(const CancelAfter&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  bool expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  bool expired_ = false;
  std::thread timer_;
};

// Takes ownership of `error`, which may be null, and frees it after copying its message.
SecretResult failure_of(GError* error, CancelAfter& deadline) {
  std::string reason;
  // Expiry is checked first because a cancelled call also sets an error, whose text would hide the
  // cause; with the limit at 15 the reason reads "no respondió en 15 s".
  if (deadline.expired()) {
    reason = "no respondió en " + std::to_string(kTimeLimit.count()) + " s";
  } else if (error != nullptr && error->message != nullptr) {
    reason = error->message;
  } else {
    reason = "error desconocido";
  }
  if (error != nullptr) g_error_free(error);
  return SecretResult{false, std::nullopt, secret_unavailable(reason)};
}

std::string label_for(const std::string& key) {
  return "Kir Tavelin Desktop (" + key + ")";
}

}  // namespace

std::string secret_unavailable(const std::string& reason) {
  return "almacén de secretos no disponible: " + reason;
}

SecretResult secret_lookup(const std::string& key) {
  CancelAfter deadline(kTimeLimit);
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(schema(), deadline.cancellable(), &error, "key",
                                             key.c_str(), nullptr);
  if (error != nullptr) {
    if (found != nullptr) secret_password_free(found);
    return failure_of(error, deadline);
  }
  // Null without an error means that no item matches, which is not a failure.
  if (found == nullptr) return SecretResult{};
  SecretResult result{true, std::string(found), {}};
  secret_password_free(found);  // wipes the copy libsecret made
  return result;
}

// Storing under a key that already has an item in the default collection updates that item.
SecretResult secret_store(const std::string& key, const std::string& value) {
  CancelAfter deadline(kTimeLimit);
  GError* error = nullptr;
  std::string label = label_for(key);
  gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                 deadline.cancellable(), &error, "key", key.c_str(), nullptr);
  if (!stored || error != nullptr) return failure_of(error, deadline);
  return SecretResult{};
}

SecretResult secret_clear(const std::string& key) {
  CancelAfter deadline(kTimeLimit);
  GError* error = nullptr;
  // False without an error means there was nothing to delete, which is not a failure.
  secret_password_clear_sync(schema(), deadline.cancellable(), &error, "key", key.c_str(), nullptr);
  if (error != nullptr) return failure_of(error, deadline);
  return SecretResult{};
}

}  // namespace kir::commands
