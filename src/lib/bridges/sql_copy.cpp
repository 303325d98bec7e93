#include "bridges/sql_copy.hpp"

#include <random>

#include "core/files.hpp"

namespace kir {
namespace {

// How long a copy waits, in all, for a lock that another connection holds.
constexpr int kBusyWaitMs = 5000;
constexpr int kBusyStepMs = 50;

std::string temporary_name(const std::string& target) {
  std::random_device random;
  static const char digits[] = "0123456789abcdef";
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += digits[random() % 16];
  return target + ".tmp-" + suffix;
}

void remove_quietly(const std::string& path) {
  (void)files::remove_file(path);
  (void)files::remove_file(path + "-journal");
}

}  // namespace

std::optional<std::string> copy_database(sqlite3* source, const std::string& target) {
  const std::string temp = temporary_name(target);
  // Created empty through the file layer first, so that a missing or unwritable folder is told
  // in the system's words; SQLite takes an empty file as a new database.
  if (auto error = files::write_all(temp, {})) {
    return "no se pudo copiar la base de datos: " + error->text();
  }
  sqlite3* copy = nullptr;
  int rc =
      sqlite3_open_v2(temp.c_str(), &copy,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto fail = [&](std::string text) -> std::optional<std::string> {
    if (copy != nullptr) sqlite3_close_v2(copy);
    remove_quietly(temp);
    return "no se pudo copiar la base de datos: " + text;
  };
  if (rc != SQLITE_OK) return fail(copy != nullptr ? sqlite3_errmsg(copy) : sqlite3_errstr(rc));

  sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
  if (backup == nullptr) return fail(sqlite3_errmsg(copy));
  // Every page in one step: one read transaction on the source, so that the copy is one
  // consistent state of it. A lock held elsewhere is waited for, a while.
  int waited = 0;
  do {
    rc = sqlite3_backup_step(backup, -1);
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < kBusyWaitMs) {
      sqlite3_sleep(kBusyStepMs);
      waited += kBusyStepMs;
      continue;
    }
    break;
  } while (true);
  int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return fail(sqlite3_errstr(rc));
  if (finished != SQLITE_OK) return fail(sqlite3_errmsg(copy));
  rc = sqlite3_close_v2(copy);
  copy = nullptr;
  if (rc != SQLITE_OK) return fail(sqlite3_errstr(rc));

  // The copy's bytes on the disk, then its name; the folder is flushed by the rename.
  files::WriteOptions flush;
  flush.append = true;
  flush.sync = true;
  if (auto error = files::write_all(temp, {}, flush)) return fail(error->text());
  if (auto error = files::rename(temp, target, true)) return fail(error->text());
  return std::nullopt;
}

}  // namespace kir
