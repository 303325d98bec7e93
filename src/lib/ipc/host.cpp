#include "ipc/host.hpp"

#include <atomic>
#include <iostream>
#include <new>

#include "bridges/bridges.hpp"
#include "commands/table.hpp"
#include "core/base64.hpp"
#include "core/files.hpp"

namespace kir {
namespace {

// Guards a reply: the first call wins; if none ever comes, the destructor answers an error so
// that the page is never left waiting. An answer that cannot be delivered (memory runs out while
// it is framed or copied) is replaced by a short error, so that it neither ends the process nor
// leaves the page waiting.
class OnceReply {
 public:
  explicit OnceReply(Reply reply) : reply_(std::move(reply)) {}
  ~OnceReply() {
    if (!done_.exchange(true)) deliver(Outcome::failure("la operación terminó sin respuesta"));
  }
  void operator()(Outcome outcome) {
    if (!done_.exchange(true)) deliver(std::move(outcome));
  }

 private:
  void deliver(Outcome outcome) noexcept {
    std::string failure;
    try {
      reply_(std::move(outcome));
      return;
    } catch (const std::bad_alloc&) {
      failure = "la respuesta no se pudo entregar: no hubo memoria suficiente";
    } catch (const std::exception& e) {
      failure = std::string("la respuesta no se pudo entregar: ") + e.what();
    } catch (...) {
      failure = "la respuesta no se pudo entregar";
    }
    try {
      reply_(Outcome::failure(std::move(failure)));
    } catch (...) {
      std::cerr << "[host] una respuesta no se pudo entregar" << std::endl;
    }
  }

  Reply reply_;
  std::atomic<bool> done_{false};
};

// The folders the program keeps its own files in, which the page may always change.
std::vector<std::string> own_folders(const Settings& settings) {
  std::vector<std::string> folders;
  for (const std::string* folder : {&settings.app_data_dir, &settings.app_cache_dir}) {
    if (!folder->empty()) folders.push_back(*folder);
  }
  return folders;
}

}  // namespace

Reply reply_once(Reply reply) {
  auto guard = std::make_shared<OnceReply>(std::move(reply));
  return [guard](Outcome outcome) { (*guard)(std::move(outcome)); };
}

std::string encode_answer(const Outcome& outcome) {
  try {
    if (outcome.ok && outcome.is_bytes) {
      std::string text = "{\"ok\":{\"$bytes\":\"";
      text.append(base64_encode(outcome.bytes)).append("\"}}");
      return text;
    }
    if (outcome.ok && !outcome.raw_json.empty()) {
      std::string text;
      text.reserve(outcome.raw_json.size() + 8);
      text.append("{\"ok\":").append(outcome.raw_json).push_back('}');
      return text;
    }
    ordered_json envelope = ordered_json::object();
    if (outcome.ok) {
      envelope["ok"] = outcome.value;
    } else {
      envelope["err"] = outcome.error;
    }
    return envelope.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  } catch (const std::exception& e) {
    ordered_json envelope = {
        {"err", std::string("la respuesta no se pudo serializar: ") + e.what()}};
    return envelope.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  }
}

Host::Host(Settings settings, Platform& platform)
    : settings_(std::move(settings)),
      capability_(settings_),
      grants_(own_folders(settings_), settings_.app_data_dir + "/" + Grants::kFileName),
      command_thread_(std::make_unique<TaskQueue>(1)),
      async_pool_(std::make_unique<TaskQueue>(4)) {
  // The interface keeps app.db, config.json and auth.json here.
  files::create_folders(settings_.app_data_dir);
  // Registered in this order: key-value store, dialogs, HTTP, file system, SQL, opener.
  bridges_.emplace_back("store", make_store_bridge(settings_));
  bridges_.emplace_back("dialog", make_dialog_bridge(platform, grants_));
  bridges_.emplace_back("http", make_http_bridge(settings_));
  bridges_.emplace_back("fs", make_fs_bridge(settings_, grants_));
  bridges_.emplace_back("sql", make_sql_bridge(settings_, grants_));
  bridges_.emplace_back("opener", make_opener_bridge(platform));
}

Host::~Host() {
  shutdown();
}

void Host::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  command_thread_.reset();  // lets the commands already queued finish
  async_pool_.reset();
  for (auto& [name, bridge] : bridges_) bridge->shutdown();
}

void Host::handle(const std::string& channel, json payload, Reply reply) {
  Reply answer;
  try {
    answer = reply_once(std::move(reply));
  } catch (const std::bad_alloc&) {
    // Not even the guard could be made: answered as it is, at once.
    if (reply) reply(Outcome::failure("el pedido no se pudo atender: no hubo memoria suficiente"));
    return;
  }
  try {
    route(channel, std::move(payload), answer);
  } catch (const std::bad_alloc&) {
    answer(Outcome::failure("el pedido no se pudo atender: no hubo memoria suficiente"));
  } catch (const std::exception& e) {
    answer(Outcome::failure(std::string("el pedido no se pudo atender: ") + e.what()));
  }
}

void Host::route(const std::string& channel, json payload, const Reply& answer) {
  if (channel == "invoke") {
    invoke(std::move(payload), answer);
    return;
  }
  if (auto refusal = capability_.check(channel, payload)) {
    answer(Outcome::failure(*refusal));
    return;
  }
  if (channel == "app") {
    answer(Outcome::success(page_config(settings_)));
    return;
  }
  for (auto& [name, bridge] : bridges_) {
    if (name == channel) {
      try {
        bridge->handle(payload, answer);
      } catch (const std::exception& e) {
        answer(Outcome::failure(e.what()));
      }
      return;
    }
  }
  answer(Outcome::failure("canal desconocido: " + channel));
}

void Host::invoke(json payload, Reply reply) {
  std::string name;
  if (payload.is_object() && payload.contains("cmd") && payload["cmd"].is_string()) {
    name = payload["cmd"].get<std::string>();
  }
  const commands::Command* command = commands::find_command(name);
  if (command == nullptr) {
    reply(Outcome::failure(commands::command_not_found(name)));
    return;
  }
  // Moved, never copied: the arguments may be most of a large message.
  json args = json::object();
  if (payload.is_object()) {
    if (auto found = payload.find("args"); found != payload.end()) args = std::move(*found);
  }
  TaskQueue& queue = command->asynchronous ? *async_pool_ : *command_thread_;
  queue.post_answer(
      [this, command, args = std::move(args)] {
        return commands::run_command(*command, args, settings_, &grants_);
      },
      std::move(reply));
}

}  // namespace kir
