// The SQL bridge on SQLite built for Windows, on a database in a folder with a name beyond ASCII:
// while it holds "app.db" open, the file commands leave it alone whatever the spelling, and its
// own copy (SQLite's backup) is what copies it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "bridges/bridges.hpp"
#include "commands/table.hpp"
#include "core/grants.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"
#include "windows_folder.hpp"

namespace {

namespace wt = kir::windows_test;
using kir::json;
using kir::Outcome;

// Flattens an outcome to text for comparison. A successful string keeps its JSON quotes, so it
// cannot be mistaken for the unquoted "error: " form.
std::string answer(const Outcome& outcome) {
  if (!outcome.ok) return "error: " + outcome.error;
  return outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json;
}

// Members are destroyed in reverse order, so the bridge goes before the grants it was made with,
// and the folder is removed last.
class WindowsSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = root_ / "Datos ñ";
    wt::make_folder(data_);
    kir::Settings settings;
    settings.app_data_dir = data_;
    // The whole temporary folder is granted, so a refusal in the test comes from the open database
    // and not from the grants.
    grants_ = std::make_unique<kir::Grants>(std::vector<std::string>{root_.path()}, std::string());
    bridge_ = kir::make_sql_bridge(settings, *grants_);
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the bridge is shut down before its files are
    // removed; the pointer is still null if SetUp threw early.
    if (bridge_) bridge_->shutdown();
  }
  Outcome sql(json operation) {
    // Shared with the callback, so an answer arriving after the wait has given up still finds a
    // live promise.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    bridge_->handle(operation, [promise](Outcome o) { promise->set_value(std::move(o)); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      return Outcome::failure("no answer");
    }
    return future.get();
  }
  Outcome command(const char* name, const json& args) {
    return kir::commands::run_command(*kir::commands::find_command(name), args, {}, grants_.get());
  }

  wt::WindowsFolder root_;
  std::string data_;
  std::unique_ptr<kir::Grants> grants_;
  std::unique_ptr<kir::Bridge> bridge_;
};

TEST_F(WindowsSqlTest, WhileTheBridgeHoldsTheDatabaseOnlyItsOwnCopyCopiesIt) {
  const std::string db = "sqlite:" + data_ + "\\app.db";
  ASSERT_EQ(answer(sql({{"op", "load"}, {"db", db}})), json(db).dump());
  ASSERT_TRUE(sql({{"op", "execute"}, {"db", db}, {"sql", "CREATE TABLE nota (texto TEXT)"}}).ok);
  ASSERT_TRUE(sql({{"op", "execute"},
                   {"db", db},
                   {"sql", "INSERT INTO nota VALUES ($1)"},
                   {"values", {"canción 🎵"}}})
                  .ok);
  // The same file as db in other letters; the refusals below must recognise it and repeat the path
  // as it was passed.
  const std::string upper = root_.path() + "\\DATOS Ñ\\APP.DB";
  const std::string held =
      "error: la base de datos está abierta en el programa; solo se copia a través de SQLite: ";
  EXPECT_EQ(answer(command("copy_file", {{"src", upper}, {"dst", root_ / "copia.db"}})),
            held + upper);
  EXPECT_EQ(answer(command("delete_file", {{"path", upper}})), held + upper);
  // The hold also covers the database's "-wal" companion, in any case.
  EXPECT_EQ(answer(command("write_file_text", {{"path", upper + "-WAL"}, {"content", ""}})),
            held + upper + "-WAL");
  EXPECT_FALSE(wt::exists(root_ / "copia.db"));

  const std::string copy = root_ / "Copias 🎵\\app.db.manual.db";
  ASSERT_EQ(answer(command("ensure_dir", {{"path", root_ / "Copias 🎵"}})), "null");
  ASSERT_TRUE(sql({{"op", "copy"}, {"db", db}, {"dst", copy}}).ok);
  // Loading the copy and selecting from it proves that it is a working database holding the
  // inserted row.
  const std::string copied = "sqlite:" + copy;
  ASSERT_TRUE(sql({{"op", "load"}, {"db", copied}}).ok);
  Outcome rows = sql({{"op", "select"}, {"db", copied}, {"sql", "SELECT texto FROM nota"}});
  ASSERT_TRUE(rows.ok) << rows.error;
  EXPECT_EQ(json::parse(answer(rows)), json::array({{{"texto", "canción 🎵"}}}));

  // Closing ends the hold: the copy_file call refused above now succeeds with the same arguments.
  ASSERT_TRUE(sql({{"op", "close"}, {"db", db}}).ok);
  EXPECT_EQ(answer(command("copy_file", {{"src", upper}, {"dst", root_ / "copia.db"}})), "null");
}

}  // namespace
