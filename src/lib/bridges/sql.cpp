// The SQL bridge: SQLite databases named by "sqlite:" connection strings. Each loaded file has
// one connection and one worker thread of its own, so the statements sent to a database run one
// at a time, in the order they arrived, and never interleave; different files work in parallel.
// Every connection enforces foreign keys and waits up to 5 seconds for another connection's lock.
//
//   {op: "load", db}                 -> db (opens the file, creating it when missing)
//   {op: "load", db, readOnly: true} -> db + "?mode=ro": a connection that only reads an existing
//                                       file; the answered string names it in later requests
//   {op: "execute", db, sql, values} -> {rowsAffected, lastInsertId}
//   {op: "select", db, sql, values}  -> [{column: value, ...}, ...]
//   {op: "transaction", db, statements: [{sql, values}]}
//                                    -> [{rowsAffected, lastInsertId}, ...]: all of them as one
//                                       transaction on the worker, or none when one fails
//   {op: "close", db}                -> null, once the queued work is done and the file closed
#include <sqlite3.h>

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "bridges/bridges.hpp"
#include "bridges/sql_statements.hpp"
#include "bridges/sql_transaction.hpp"
#include "core/queues.hpp"

namespace kir {
namespace {

constexpr std::string_view kScheme = "sqlite:";
constexpr int kBusyTimeoutMs = 5000;
// Ends the connection string of a read-only connection.
constexpr std::string_view kReadOnlySuffix = "?mode=ro";

// One database file: its connection, opened on its own worker when first needed.
struct Database {
  Database(std::string file, bool ro) : path(std::move(file)), read_only(ro) {}
  ~Database() {
    queue.reset();  // finishes the work already queued
    if (handle != nullptr) sqlite3_close_v2(handle);
  }

  // Runs on the worker. Answers the engine's message when the file cannot be opened; the next
  // request then tries again.
  std::optional<std::string> ensure_open() {
    if (handle != nullptr) return std::nullopt;
    if (previous.valid()) {
      previous.wait();  // an earlier connection to this file is still being closed
      previous = {};
    }
    sqlite3* opened = nullptr;
    int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &opened, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(opened, kBusyTimeoutMs);
      rc = sqlite3_exec(opened, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
      std::string message = opened != nullptr ? sqlite3_errmsg(opened) : sqlite3_errstr(rc);
      sqlite3_close_v2(opened);
      return message;
    }
    handle = opened;
    return std::nullopt;
  }

  const std::string path;
  const bool read_only;
  std::shared_future<void> previous;
  sqlite3* handle = nullptr;  // used only by the worker
  std::unique_ptr<TaskQueue> queue = std::make_unique<TaskQueue>(1);
};

class SqlBridge final : public Bridge {
 public:
  explicit SqlBridge(const Settings& settings) : folder_(settings.app_data_dir) {}
  ~SqlBridge() override { shutdown(); }

  void handle(const json& operation, Reply reply) override {
    std::string op = operation.value("op", "");
    auto db_field = operation.find("db");
    if (db_field == operation.end() || !db_field->is_string()) {
      reply(Outcome::failure("falta la cadena de conexión \"db\""));
      return;
    }
    const std::string& db = db_field->get_ref<const std::string&>();
    bool read_only = operation.value("readOnly", false) == true;
    std::string named = db;
    if (named.size() >= kReadOnlySuffix.size() &&
        named.compare(named.size() - kReadOnlySuffix.size(), kReadOnlySuffix.size(),
                      kReadOnlySuffix) == 0) {
      named.resize(named.size() - kReadOnlySuffix.size());
      read_only = true;
    }
    std::optional<std::string> file = file_of(named);
    if (!file) {
      reply(Outcome::failure("cadena de conexión no admitida: \"" + db +
                             "\" (debe empezar por \"sqlite:\" y nombrar un archivo)"));
      return;
    }
    // A read-only connection is a connection of its own, beside a writable one on the same file.
    std::optional<std::string> path = read_only ? *file + std::string(kReadOnlySuffix) : *file;
    if (op == "close") {
      close(*path, std::move(reply));
      return;
    }
    if (op != "load" && op != "execute" && op != "select" && op != "transaction") {
      reply(Outcome::failure("operación SQL desconocida: " + op));
      return;
    }

    std::lock_guard lock(mutex_);
    if (stopped_) {
      reply(Outcome::failure("las bases de datos ya están cerradas"));
      return;
    }
    Database* database = database_for(*path, *file, read_only);
    database->queue->post([database, operation, reply = std::move(reply)] {
      if (auto failure = database->ensure_open()) {
        reply(Outcome::failure(*failure));
        return;
      }
      try {
        reply(run(*database, operation));
      } catch (const std::exception& e) {  // out of memory for a huge answer, above all
        reply(Outcome::failure(e.what()));
      }
    });
  }

  void shutdown() override {
    std::map<std::string, std::shared_ptr<Database>> open;
    std::unique_ptr<TaskQueue> closer;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      open.swap(open_);
      closer.swap(closer_);
    }
    closer.reset();  // the closes already asked for finish first
    open.clear();    // then every other connection, after its queued work
  }

 private:
  // The file a connection string names: relative paths are taken from the application data
  // folder. Nothing for a string of another kind.
  std::optional<std::string> file_of(const std::string& db) const {
    if (db.compare(0, kScheme.size(), kScheme) != 0 || db.size() == kScheme.size()) {
      return std::nullopt;
    }
    std::filesystem::path file(db.substr(kScheme.size()));
    if (file.is_relative()) file = std::filesystem::path(folder_) / file;
    return file.lexically_normal().string();
  }

  // The open database of that file, or a new one. Called with the lock held.
  Database* database_for(const std::string& key, const std::string& file, bool read_only) {
    const std::string& path = key;
    auto found = open_.find(path);
    if (found != open_.end()) return found->second.get();
    auto database = std::make_shared<Database>(file, read_only);
    if (auto closing = closing_.find(path); closing != closing_.end()) {
      database->previous = closing->second;
      closing_.erase(closing);
    }
    open_.emplace(path, database);
    return database.get();
  }

  // Forgets the connection at once (a later load opens a new one, after this one is closed) and
  // answers once its queued work is done and the file is closed.
  void close(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      reply(Outcome::success());
      return;
    }
    std::shared_ptr<Database> database;
    if (auto found = open_.find(path); found != open_.end()) {
      database = std::move(found->second);
      open_.erase(found);
    }
    auto done = std::make_shared<std::promise<void>>();
    if (database) closing_[path] = done->get_future().share();
    // Closes run one after another, so a second close of the same file answers after the first.
    closer_->post([database = std::move(database), done, reply = std::move(reply)]() mutable {
      database.reset();
      done->set_value();
      reply(Outcome::success());
    });
  }

  static Outcome run(Database& database, const json& operation) {
    std::string op = operation.value("op", "");
    if (op == "load") {
      std::string db = operation["db"].get<std::string>();
      if (database.read_only && !db.ends_with(kReadOnlySuffix)) db += kReadOnlySuffix;
      return Outcome::success(db);
    }
    if (op == "transaction") {
      auto statements = operation.find("statements");
      return run_transaction(database.handle, statements != operation.end() ? *statements : json());
    }
    auto sql = operation.find("sql");
    if (sql == operation.end() || !sql->is_string()) {
      return Outcome::failure("falta el texto SQL \"sql\"");
    }
    std::vector<SqlValue> values;
    auto list = operation.find("values");
    std::string invalid = decode_sql_values(list != operation.end() ? *list : json(), values);
    if (!invalid.empty()) return Outcome::failure(invalid);
    const auto& text = sql->get_ref<const std::string&>();
    return op == "select" ? run_select(database.handle, text, values)
                          : run_execute(database.handle, text, values);
  }

  const std::string folder_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::map<std::string, std::shared_ptr<Database>> open_;
  std::map<std::string, std::shared_future<void>> closing_;
  std::unique_ptr<TaskQueue> closer_ = std::make_unique<TaskQueue>(1);
};

}  // namespace

std::unique_ptr<Bridge> make_sql_bridge(const Settings& settings) {
  return std::make_unique<SqlBridge>(settings);
}

}  // namespace kir
