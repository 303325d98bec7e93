// The key-value store bridge: named JSON files of the application data folder ("config.json",
// "auth.json"), held in memory once loaded and written back after every change when automatic
// saving is on. Every operation runs on one queue, in the order the page sent them, so a set
// followed by a get sees the new value.
#include <map>
#include <memory>
#include <mutex>

#include "bridges/bridges.hpp"
#include "bridges/store_file.hpp"
#include "core/queues.hpp"

namespace kir {
namespace {

struct HeldStore {
  bool loaded = false;  // false until its file was read; a file that could not be read stays so
  bool auto_save = true;
  ordered_json data = ordered_json::object();
};

class StoreBridge final : public Bridge {
 public:
  explicit StoreBridge(const Settings& settings)
      : folder_(settings.app_data_dir), queue_(std::make_unique<TaskQueue>(1)) {}
  ~StoreBridge() override { shutdown(); }

  void handle(const json& operation, Reply reply) override {
    std::lock_guard lock(queue_mutex_);
    if (!queue_) {
      reply(Outcome::failure("el almacén ya está cerrado"));
      return;
    }
    queue_->post([this, operation, reply = std::move(reply)] { reply(run(operation)); });
  }

  void shutdown() override {
    std::lock_guard lock(queue_mutex_);
    queue_.reset();  // finishes what was already asked
  }

 private:
  Outcome run(const json& operation);
  Outcome change(HeldStore& store, const std::string& path, ordered_json next);

  std::string folder_;
  std::map<std::string, HeldStore> stores_;  // touched only by the queue's thread
  std::mutex queue_mutex_;
  std::unique_ptr<TaskQueue> queue_;  // last: stops before the stores go away
};

// Reads the file into `store` unless it is already held. A file that is not valid JSON leaves
// the store unloaded, so that every later operation reports it again and nothing overwrites it.
std::optional<std::string> ensure_loaded(HeldStore& store, const std::string& path) {
  if (store.loaded) return std::nullopt;
  StoreRead read = read_store_file(path);
  if (!read.ok) {
    store.data = ordered_json::object();
    return read.error;
  }
  store.data = std::move(read.data);
  store.loaded = true;
  return std::nullopt;
}

const std::string* key_of(const json& operation) {
  auto it = operation.find("key");
  return it != operation.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// Puts `next` in place of the held object and, with automatic saving, writes it. When the write
// fails the change is undone, so that what the store holds is what the file holds.
Outcome StoreBridge::change(HeldStore& store, const std::string& path, ordered_json next) {
  if (store.auto_save) {
    if (auto error = write_store_file(path, next)) return Outcome::failure(*error);
  }
  store.data = std::move(next);
  return Outcome::success();
}

Outcome StoreBridge::run(const json& operation) {
  const std::string op = operation.value("op", "");
  auto name_it = operation.find("name");
  if (name_it == operation.end() || !name_it->is_string()) {
    return Outcome::failure("falta el nombre del almacén");
  }
  const std::string name = name_it->get<std::string>();
  if (auto problem = store_name_problem(name)) return Outcome::failure(*problem);
  const std::string path = folder_ + "/" + name;
  HeldStore& store = stores_[name];

  if (op == "load") {
    auto auto_save = operation.find("autoSave");
    store.auto_save =
        auto_save == operation.end() || !auto_save->is_boolean() || auto_save->get<bool>();
  } else if (op == "reload") {
    store.loaded = false;  // drop what is held, saved or not
  }
  if (auto error = ensure_loaded(store, path)) return Outcome::failure(*error);

  if (op == "load" || op == "reload") return Outcome::success();
  if (op == "save") {
    if (auto error = write_store_file(path, store.data)) return Outcome::failure(*error);
    return Outcome::success();
  }
  if (op == "keys" || op == "values" || op == "entries") {
    ordered_json list = ordered_json::array();
    for (const auto& [key, value] : store.data.items()) {
      if (op == "keys")
        list.push_back(key);
      else if (op == "values")
        list.push_back(value);
      else
        list.push_back(ordered_json::array({key, value}));
    }
    return Outcome::success(std::move(list));
  }
  if (op == "length") return Outcome::success(store.data.size());
  if (op == "clear" || op == "reset") return change(store, path, ordered_json::object());

  const std::string* key = key_of(operation);
  if (key == nullptr) return Outcome::failure("la clave del almacén debe ser un texto");
  if (op == "get") {
    auto it = store.data.find(*key);
    return Outcome::success(it == store.data.end() ? ordered_json() : *it);
  }
  if (op == "has") return Outcome::success(store.data.contains(*key));
  if (op == "set") {
    ordered_json next = store.data;
    next[*key] = operation.value("value", json());
    return change(store, path, std::move(next));
  }
  if (op == "delete") {
    if (!store.data.contains(*key)) return Outcome::success(false);
    ordered_json next = store.data;
    next.erase(*key);
    Outcome outcome = change(store, path, std::move(next));
    if (outcome.ok) outcome.value = true;
    return outcome;
  }
  return Outcome::failure("operación desconocida del almacén: " + op);
}

}  // namespace

std::unique_ptr<Bridge> make_store_bridge(const Settings& settings) {
  return std::make_unique<StoreBridge>(settings);
}

}  // namespace kir
