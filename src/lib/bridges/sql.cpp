// The SQL bridge: SQLite databases named by "sqlite:" connection strings. Each loaded file has
// one connection and one worker thread of its own, so the statements sent to a database run one
// at a time, in the order they arrived, and never interleave; different files work in parallel.
// Every connection enforces foreign keys, waits up to 5 seconds for another connection's lock, and
// has the function "casefold" (sql_fold.hpp) that the searches fold both sides with.
//
// The statements come from the page, so a connection can do nothing beyond its own file: it is
// opened in defensive mode (no writes to the schema's own tables), with schema code untrusted,
// the fts3 tokenizer interface off, and an authorizer that refuses ATTACH and DETACH (no other
// file is opened or created), PRAGMA writable_schema and the function fts3_tokenizer (its one
// argument form answers a library address). A relative name is taken from the application
// data folder and may not lead out of it.
//
//   {op: "load", db}                 -> db (opens the file, creating it when missing)
//   {op: "load", db, readOnly: true} -> db + "?mode=ro": a connection that only reads an existing
//                                       file; the answered string names it in later requests
//   {op: "execute", db, sql, values} -> {rowsAffected, lastInsertId}
//   {op: "select", db, sql, values}  -> [{column: value, ...}, ...]
//   {op: "select", ..., compact: true} -> [{columns: [name, ...], rows: [[value, ...], ...]}, ...]
//   {op: "select", ..., compact: "columns"} -> the rows by columns, each text once
//                                       (select_columns in sql_statements.hpp)
//   {op: "select", ..., compact: "binary"} -> the same rows as one binary body, bulk kind "rows"
//                                       (select_rows_body in sql_statements.hpp)
//   {op: "select", ..., compact: "rows"} -> the binary body when it takes the bulk path, else
//                                       the JSON by columns
//   {op: "transaction", db, statements: [{sql, values}]}
//                                    -> [{rowsAffected, lastInsertId}, ...]: all of them as one
//                                       transaction on the worker, or none when one fails
//   {op: "copy", db, dst}            -> null: a consistent copy of the database written to the
//                                       file dst through SQLite's backup (never a plain copy of
//                                       the file, which would drop this process's locks on it);
//                                       a database not open is opened for the copy only, and a
//                                       missing one is not created
//   {op: "close", db}                -> null, once the queued work is done and the file closed
//
// While a connection is open its file and side files are held (core/held_files): the file layer
// refuses to open, replace or remove them.
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "bridges/bridges.hpp"
#include "bridges/sql_copy.hpp"
#include "bridges/sql_fold.hpp"
#include "bridges/sql_statements.hpp"
#include "bridges/sql_transaction.hpp"
#include "core/files.hpp"
#include "core/held_files.hpp"
#include "core/queues.hpp"
#include "ipc/bulk.hpp"

namespace kir {
namespace {

constexpr std::string_view kScheme = "sqlite:";
constexpr int kBusyTimeoutMs = 5000;
// Ends the connection string of a read-only connection.
constexpr std::string_view kReadOnlySuffix = "?mode=ro";

bool same_name(const char* name, const char* expected) {
  return name != nullptr && ::strcasecmp(name, expected) == 0;
}

int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      return same_name(first, "writable_schema") ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_FUNCTION:
      return same_name(second, "fts3_tokenizer") ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// Answers the engine's message when a setting cannot be applied.
int harden(sqlite3* db) {
  const int settings[][2] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
      {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
      {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
  };
  for (const auto& [option, value] : settings) {
    int rc = sqlite3_db_config(db, option, value, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  return sqlite3_set_authorizer(db, &authorize, nullptr);
}

// Runs one request's statements. When they fail after beginning a transaction (a "BEGIN; ...;"
// text whose later statement fails), that transaction is rolled back, so that the connection is
// not left inside it holding the write lock.
template <typename Run>
Outcome rolling_back_on_failure(sqlite3* db, Run run) {
  const bool outside_transaction = sqlite3_get_autocommit(db) != 0;
  Outcome outcome = run();
  if (!outcome.ok && outside_transaction && sqlite3_get_autocommit(db) == 0) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return outcome;
}

// One database file: its connection, opened on its own worker when first needed.
struct Database {
  Database(std::string file, bool ro) : path(std::move(file)), read_only(ro) {}
  ~Database() {
    queue.reset();  // finishes the work already queued
    if (handle != nullptr) {
      sqlite3_close_v2(handle);
      held_files::release(path);
    }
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
    if (rc == SQLITE_OK) rc = harden(opened);
    if (rc == SQLITE_OK) rc = register_case_fold(opened);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(opened, kBusyTimeoutMs);
      rc = sqlite3_exec(opened, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
      std::string message = opened != nullptr ? sqlite3_errmsg(opened) : sqlite3_errstr(rc);
      sqlite3_close_v2(opened);
      return message;
    }
    sqlite3_progress_handler(opened, 1000, &Database::check_progress, this);
    handle = opened;
    held_files::hold(path);
    return std::nullopt;
  }

  // Runs on the worker: the copy through the open connection, or through one opened for it alone
  // (without creating a missing file) and closed again.
  Outcome copy_to(const std::string& target) {
    if (handle != nullptr) {
      if (auto failure = copy_database(handle, target)) return Outcome::failure(*failure);
      return Outcome::success();
    }
    if (previous.valid()) {
      previous.wait();  // an earlier connection to this file is still being closed
      previous = {};
    }
    // A missing file is told in the system's words, and never created.
    if (auto found = files::stat(path); !found.ok()) {
      return Outcome::failure("no se pudo copiar la base de datos: " + found.error.text());
    }
    sqlite3* opened = nullptr;
    int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    int rc = sqlite3_open_v2(path.c_str(), &opened, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = opened != nullptr ? sqlite3_errmsg(opened) : sqlite3_errstr(rc);
      sqlite3_close_v2(opened);
      return Outcome::failure("no se pudo copiar la base de datos: " + message);
    }
    sqlite3_busy_timeout(opened, kBusyTimeoutMs);
    held_files::hold(path);
    auto failure = copy_database(opened, target);
    sqlite3_close_v2(opened);
    held_files::release(path);
    if (failure) return Outcome::failure(*failure);
    return Outcome::success();
  }

  // Called from any thread when the program ends: a read ("select") that is running, or starts
  // later, stops at its next check; writes run to their end, so nothing asked for is lost.
  void stop_reading() { stopping = true; }

  // Installed on the connection; a non-zero answer interrupts the running statement.
  static int check_progress(void* self) {
    auto* database = static_cast<Database*>(self);
    return database->stopping && database->selecting ? 1 : 0;
  }

  const std::string path;
  const bool read_only;
  std::shared_future<void> previous;
  sqlite3* handle = nullptr;  // used only by the worker
  std::atomic<bool> stopping{false};
  std::atomic<bool> selecting{false};  // the worker runs a "select" now
  std::unique_ptr<TaskQueue> queue = std::make_unique<TaskQueue>(1);
};

class SqlBridge final : public Bridge {
 public:
  SqlBridge(const Settings& settings, const Grants& grants)
      : folder_(settings.app_data_dir), grants_(grants) {}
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
      reply(Outcome::failure(
          is_sqlite_string(named)
              ? "cadena de conexión no admitida: \"" + db +
                    "\" (un nombre relativo debe quedar dentro de la carpeta de datos)"
              : "cadena de conexión no admitida: \"" + db +
                    "\" (debe empezar por \"sqlite:\" y nombrar un archivo)"));
      return;
    }
    // A connection that writes (and the journal files beside it) must be granted; one that
    // only reads may open any file.
    if (!read_only && op != "close") {
      if (auto refused = grants_.check(*file, Change::write)) {
        reply(Outcome::failure(*refused));
        return;
      }
    }
    // A read-only connection is a connection of its own, beside a writable one on the same file.
    std::optional<std::string> path = read_only ? *file + std::string(kReadOnlySuffix) : *file;
    if (op == "close") {
      close(*path, std::move(reply));
      return;
    }
    if (op == "copy") {
      auto dst = operation.find("dst");
      if (dst == operation.end() || !dst->is_string() ||
          !files::is_absolute(dst->get<std::string>()) ||
          dst->get<std::string>().find('\0') != std::string::npos) {
        reply(Outcome::failure("falta la ruta absoluta de la copia \"dst\""));
        return;
      }
      if (auto refused = grants_.check(dst->get<std::string>(), Change::write)) {
        reply(Outcome::failure(*refused));
        return;
      }
    }
    if (op != "load" && op != "execute" && op != "select" && op != "transaction" && op != "copy") {
      reply(Outcome::failure("operación SQL desconocida: " + op));
      return;
    }

    std::lock_guard lock(mutex_);
    if (stopped_) {
      reply(Outcome::failure("las bases de datos ya están cerradas"));
      return;
    }
    Database* database = database_for(*path, *file, read_only);
    database->queue->post_answer(
        [this, database, operation, op]() -> Outcome {
          if (op == "copy") return database->copy_to(operation["dst"].get<std::string>());
          if (auto failure = database->ensure_open()) {
            forget_unopened(database);
            return Outcome::failure(*failure);
          }
          return run(*database, operation);
        },
        std::move(reply));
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
    // A long read must not hold the end of the program; the writes queued still run.
    for (auto& [path, database] : open) database->stop_reading();
    closer.reset();  // the closes already asked for finish first
    open.clear();    // then every other connection, after its queued work
  }

 private:
  // The file a connection string names: relative paths are taken from the application data
  // folder and must stay inside it. Nothing for a string of another kind or a name that leads
  // out of the folder.
  static bool is_sqlite_string(const std::string& db) {
    return db.compare(0, kScheme.size(), kScheme) == 0 && db.size() > kScheme.size();
  }
  // The paths are UTF-8 on every system: made into the system's own form and back as UTF-8 (a
  // path's narrow text on Windows is in the local code page, where "ñ" is lost).
  static std::string text_of(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }
  std::optional<std::string> file_of(const std::string& db) const {
    if (!is_sqlite_string(db)) return std::nullopt;
    std::filesystem::path file = files::native_path(db.substr(kScheme.size()));
    if (file.is_absolute()) return text_of(file.lexically_normal());
    std::filesystem::path folder = files::native_path(folder_).lexically_normal();
    std::filesystem::path inside = (folder / file).lexically_normal();
    std::filesystem::path relative = inside.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == ".." || relative == ".") return std::nullopt;
    return text_of(inside);
  }

  // A database whose file could not be opened is forgotten, and its worker ends once the
  // requests already queued for it have been answered; the next request opens it anew.
  void forget_unopened(Database* database) {
    std::lock_guard lock(mutex_);
    if (stopped_ || !closer_) return;
    auto found = std::find_if(open_.begin(), open_.end(), [database](const auto& entry) {
      return entry.second.get() == database;
    });
    if (found == open_.end()) return;
    std::shared_ptr<Database> owned = std::move(found->second);
    open_.erase(found);
    closer_->post([owned = std::move(owned)]() mutable { owned.reset(); });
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
    if (text.find('\0') != std::string::npos) {
      return Outcome::failure("el texto SQL no puede contener el carácter NUL");
    }
    if (op == "select") {
      struct Selecting {
        std::atomic<bool>& flag;
        ~Selecting() { flag = false; }
      } selecting{database.selecting};
      database.selecting = true;
      auto compact = operation.find("compact");
      const bool rows_compact =
          compact != operation.end() && compact->is_boolean() && compact->get<bool>();
      if (compact != operation.end() && compact->is_string() && *compact == "columns") {
        return rolling_back_on_failure(
            database.handle, [&] { return select_columns(database.handle, text, values); });
      }
      // The binary body always ("binary"), or only for an answer that takes the bulk path
      // ("rows": a small one stays JSON by columns in the reply).
      if (compact != operation.end() && compact->is_string() &&
          (*compact == "rows" || *compact == "binary")) {
        const size_t json_below = *compact == "rows" ? kBulkThreshold : 0;
        return rolling_back_on_failure(database.handle, [&] {
          return select_rows_body(database.handle, text, values, json_below);
        });
      }
      return rolling_back_on_failure(
          database.handle, [&] { return run_select(database.handle, text, values, rows_compact); });
    }
    return rolling_back_on_failure(database.handle,
                                   [&] { return run_execute(database.handle, text, values); });
  }

  const std::string folder_;
  const Grants& grants_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::map<std::string, std::shared_ptr<Database>> open_;
  std::map<std::string, std::shared_future<void>> closing_;
  std::unique_ptr<TaskQueue> closer_ = std::make_unique<TaskQueue>(1);
};

}  // namespace

std::unique_ptr<Bridge> make_sql_bridge(const Settings& settings, const Grants& grants) {
  return std::make_unique<SqlBridge>(settings, grants);
}

}  // namespace kir
