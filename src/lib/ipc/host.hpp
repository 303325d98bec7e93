// The one channel between the page and the host. The page sends {channel, payload}; the host
// answers exactly once with a value or one error text.
//
//   channel "invoke": payload {cmd, args} runs a named command (commands/table.hpp). The
//     synchronous commands run one at a time, in arrival order, on the command thread; the
//     asynchronous ones on the worker pool.
//   channel "app":    payload {op: "config"} answers the compiled-in settings the page needs.
//   channels "store", "dialog", "http", "fs", "sql", "opener": payload {op, ...} goes to that
//     bridge after the capability check.
//
// On the wire an answer is {"ok": value} or {"err": "text"} (encode_answer).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridges/bridge.hpp"
#include "core/grants.hpp"
#include "core/queues.hpp"
#include "core/settings.hpp"
#include "ipc/capability.hpp"

namespace kir {

class Host {
 public:
  Host(Settings settings, Platform& platform);
  ~Host();  // closes every bridge (the SQL bridge closes its databases)

  // Handles one request; `reply` is called exactly once, from any thread. Nothing it does throws:
  // a failure, memory that runs out included, is answered as an error.
  void handle(const std::string& channel, json payload, Reply reply);

  const Settings& settings() const { return settings_; }
  // What the page may change: the data and cache folders and what the dialogs answered.
  Grants& grants() { return grants_; }

  // Stops the bridges and the queues; called once at exit. Idempotent.
  void shutdown();

 private:
  void route(const std::string& channel, json payload, const Reply& answer);
  void invoke(json payload, Reply reply);

  Settings settings_;
  Capability capability_;
  Grants grants_;
  std::vector<std::pair<std::string, std::unique_ptr<Bridge>>> bridges_;
  std::unique_ptr<TaskQueue> command_thread_;
  std::unique_ptr<TaskQueue> async_pool_;
  bool shut_down_ = false;
};

// Wraps a reply so that it runs at most once, and answers an error if it was never called.
Reply reply_once(Reply reply);

// The wire form of an answer. Text that is not valid UTF-8 is replaced, never refused.
std::string encode_answer(const Outcome& outcome);

}  // namespace kir
