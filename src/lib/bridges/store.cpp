// The key-value store bridge: named JSON files of the application data folder ("config.json",
// "auth.json"), held in memory once loaded and written back after every change when automatic
// saving is on. Every operation runs on one queue, in the order the page sent them, so a set
// followed by a get sees the new value.
//
// Writing rewrites and syncs the whole file, so the bridge writes only when something changed:
// a set of the value already held writes nothing, and changes of one store that wait in the
// queue one after another are applied together and written once, each answered after that write.
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "bridges/bridges.hpp"
#include "bridges/store_file.hpp"
#include "core/json_parse.hpp"
#include "core/queues.hpp"

namespace kir {
namespace {

struct HeldStore {
  bool loaded = false;  // false until its file was read; a file that could not be read stays so
  bool auto_save = true;
  bool unsaved = false;  // changes held that the file does not have (automatic saving was off)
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
    waiting_.push_back({operation, std::move(reply)});
    if (!drain_posted_) {
      drain_posted_ = true;
      queue_->post([this] { drain(); });
    }
  }

  // Later requests are refused at once; what was already asked finishes first. The queue is
  // stopped outside the lock, since its pending drain takes that lock to read what waits.
  void shutdown() override {
    std::unique_ptr<TaskQueue> stopping;
    {
      std::lock_guard lock(queue_mutex_);
      stopping = std::move(queue_);
    }
    stopping.reset();
  }

 private:
  struct Request {
    json operation;
    Reply reply;
  };
  // A change whose write waits for the last change of its group.
  struct Deferred {
    Outcome outcome;
    bool changed = false;  // the change altered the held object
  };

  void drain();
  void run_group(std::deque<Request>& batch, size_t begin, size_t end);
  Outcome run(const json& operation, bool defer_write, bool* changed);
  Outcome change(HeldStore& store, const std::string& path, ordered_json next, bool defer_write,
                 bool* changed);

  std::string folder_;
  std::map<std::string, HeldStore> stores_;  // touched only by the queue's thread
  std::mutex queue_mutex_;                   // guards waiting_, drain_posted_ and queue_
  std::deque<Request> waiting_;
  bool drain_posted_ = false;
  std::unique_ptr<TaskQueue> queue_;  // last: stops before the stores go away
};

bool is_change(const std::string& op) {
  return op == "set" || op == "delete" || op == "clear" || op == "reset";
}

std::string text_member(const json& operation, const char* key) {
  auto it = operation.find(key);
  return it != operation.end() && it->is_string() ? it->get<std::string>() : std::string();
}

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

// Takes every request waiting, in order. A run of changes to the same store is one group.
void StoreBridge::drain() {
  std::deque<Request> batch;
  {
    std::lock_guard lock(queue_mutex_);
    batch.swap(waiting_);
    drain_posted_ = false;
  }
  for (size_t begin = 0; begin < batch.size();) {
    const json& first = batch[begin].operation;
    size_t end = begin + 1;
    if (is_change(text_member(first, "op"))) {
      const std::string name = text_member(first, "name");
      while (end < batch.size() && is_change(text_member(batch[end].operation, "op")) &&
             text_member(batch[end].operation, "name") == name) {
        ++end;
      }
    }
    run_group(batch, begin, end);
    begin = end;
  }
}

// Runs requests [begin, end) of the batch. More than one is a group of changes to one store: they
// change the held object one after another and the file is written once, after the last; when
// that write fails every change of the group is undone and answered with its error.
void StoreBridge::run_group(std::deque<Request>& batch, size_t begin, size_t end) {
  auto answer = [](Request& request, Outcome outcome) {
    Reply reply = std::move(request.reply);
    try {
      reply(std::move(outcome));
    } catch (const std::exception&) {  // the channel's own failure; nothing more to tell
    }
  };
  auto guarded = [this](const json& operation, bool defer, bool* changed) {
    try {
      return run(operation, defer, changed);
    } catch (const std::exception& e) {
      return Outcome::failure(std::string("el almacén no pudo atender la operación: ") + e.what());
    }
  };
  if (end - begin == 1) {
    answer(batch[begin], guarded(batch[begin].operation, false, nullptr));
    return;
  }
  const std::string name = text_member(batch[begin].operation, "name");
  auto held = stores_.find(name);
  ordered_json before = held != stores_.end() ? held->second.data : ordered_json::object();
  std::vector<Deferred> results;
  bool any_change = false;
  for (size_t i = begin; i < end; ++i) {
    Deferred result;
    result.outcome = guarded(batch[i].operation, true, &result.changed);
    any_change = any_change || result.changed;
    results.push_back(std::move(result));
  }
  held = stores_.find(name);
  if (any_change && held != stores_.end() && held->second.auto_save) {
    if (auto error = write_store_file(folder_ + "/" + name, held->second.data)) {
      held->second.data = std::move(before);
      for (Deferred& result : results) {
        if (result.changed) result.outcome = Outcome::failure(*error);
      }
    }
  }
  for (size_t i = begin; i < end; ++i) answer(batch[i], std::move(results[i - begin].outcome));
}

// Puts `next` in place of the held object and, with automatic saving, writes it (unless the
// write is deferred to the end of the group). When the write fails the change is undone, so
// that what the store holds is what the file holds.
Outcome StoreBridge::change(HeldStore& store, const std::string& path, ordered_json next,
                            bool defer_write, bool* changed) {
  if (store.auto_save && !defer_write) {
    if (auto error = write_store_file(path, next)) return Outcome::failure(*error);
  }
  store.unsaved = !store.auto_save;
  store.data = std::move(next);
  if (changed != nullptr) *changed = true;
  return Outcome::success();
}

Outcome StoreBridge::run(const json& operation, bool defer_write, bool* changed) {
  if (!operation.is_object()) return Outcome::failure("operación del almacén sin nombre");
  const std::string op = text_member(operation, "op");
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
    store.unsaved = false;
  }
  if (auto error = ensure_loaded(store, path)) return Outcome::failure(*error);

  if (op == "load" || op == "reload") return Outcome::success();
  if (op == "save") {
    if (auto error = write_store_file(path, store.data)) return Outcome::failure(*error);
    store.unsaved = false;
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
  if (op == "clear" || op == "reset") {
    return change(store, path, ordered_json::object(), defer_write, changed);
  }

  const std::string* key = key_of(operation);
  if (key == nullptr) return Outcome::failure("la clave del almacén debe ser un texto");
  if (op == "get") {
    auto it = store.data.find(*key);
    return Outcome::success(it == store.data.end() ? ordered_json() : *it);
  }
  if (op == "has") return Outcome::success(store.data.contains(*key));
  if (op == "set") {
    auto value = operation.find("value");
    const json& incoming = value != operation.end() ? *value : json();
    if (nested_deeper_than(incoming, kMaxStoreNesting)) {
      return Outcome::failure("el valor de " + *key + " anida más de " +
                              std::to_string(kMaxStoreNesting) + " niveles; no se guarda");
    }
    if (auto held = store.data.find(*key);
        !store.unsaved && held != store.data.end() && *held == incoming) {
      return Outcome::success();  // the file already holds it: nothing to write
    }
    ordered_json next = store.data;
    next[*key] = incoming;
    return change(store, path, std::move(next), defer_write, changed);
  }
  if (op == "delete") {
    if (!store.data.contains(*key)) return Outcome::success(false);
    ordered_json next = store.data;
    next.erase(*key);
    Outcome outcome = change(store, path, std::move(next), defer_write, changed);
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
