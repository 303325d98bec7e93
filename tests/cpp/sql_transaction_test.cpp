// The SQL bridge's read-only connections and its list of statements run as one transaction, on
// real SQLite files in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "sql_test_fixture.hpp"

namespace fs = std::filesystem;
using kir::json;
using kir::Outcome;
using namespace std::chrono_literals;

namespace {

using kir::testing::text_of;

// Checks that a read-only connection refuses writes and that a list of statements takes effect
// whole or not at all. Each test fills a fresh SQLite file from db(), posts requests through sql()
// or call(), and compares the complete answer as text, errors included. This call() hides the
// fixture's own, which returns an Outcome, and waits for each answer before the next request goes
// out. Steps depend on the rows that earlier steps of the same test left behind.
class SqlTransactionTest : public kir::testing::SqlBridgeFixture {
 protected:
  // The answer as one comparable text.
  std::string call(json operation) { return text_of(SqlBridgeFixture::call(std::move(operation))); }
  std::string sql(const std::string& op, const std::string& database, const std::string& text) {
    return call({{"op", op}, {"db", database}, {"sql", text}, {"values", json::array()}});
  }
};

TEST_F(SqlTransactionTest, ReadOnlyConnectionReadsButRefusesWrites) {
  std::string file = db("old.db");
  // rfind("{", 0) looks at position 0 only: it gives 0 when the answer is a JSON object and npos
  // for "error: ...".
  ASSERT_EQ(sql("execute", file, "CREATE TABLE t (x); INSERT INTO t VALUES (1)").rfind("{", 0), 0u);
  std::string ro = call({{"op", "load"}, {"db", file}, {"readOnly", true}});
  // Loading answers the connection's name as a JSON string. The "?mode=ro" ending keeps it
  // distinct from the writable connection to the same file, and later requests must use that name.
  ASSERT_EQ(ro, json(file + "?mode=ro").dump());
  std::string name = json::parse(ro).get<std::string>();
  EXPECT_EQ(sql("select", name, "SELECT x FROM t"), R"([{"x":1}])");
  EXPECT_EQ(sql("execute", name, "INSERT INTO t VALUES (2)"),
            "error: attempt to write a readonly database");
  EXPECT_EQ(sql("select", file, "SELECT COUNT(*) AS n FROM t"), R"([{"n":1}])");
  // The writable connection is another one and stays usable after the read-only one is closed.
  EXPECT_EQ(call({{"op", "close"}, {"db", name}}), "null");
  EXPECT_EQ(sql("execute", file, "INSERT INTO t VALUES (3)").rfind("{", 0), 0u);

  // A missing file is not created by a read-only opening.
  std::string missing = db("missing.db");
  EXPECT_EQ(call({{"op", "load"}, {"db", missing}, {"readOnly", true}}),
            "error: unable to open database file");
  EXPECT_FALSE(fs::exists(dir_ / "missing.db"));
}

TEST_F(SqlTransactionTest, RunsAListAsOneUnitOrNotAtAll) {
  std::string file = db("app.db");
  ASSERT_EQ(sql("execute", file, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)")
                .rfind("{", 0),
            0u);
  // This row gives the DELETE below something to count, and its id is the one that DELETE reports.
  ASSERT_EQ(sql("execute", file, "INSERT INTO t VALUES (1, 'viejo')").rfind("{", 0), 0u);

  json good = json::array({json{{"sql", "DELETE FROM t"}},
                           json{{"sql", "INSERT INTO t VALUES ($1, $2)"}, {"values", {5, "a"}}},
                           json{{"sql", "INSERT INTO t VALUES ($1, $2)"}, {"values", {6, "b"}}}});
  // A DELETE does not change SQLite's last insert id, so the first result still carries 1 from the
  // row inserted above.
  EXPECT_EQ(
      call({{"op", "transaction"}, {"db", file}, {"statements", good}}),
      R"([{"rowsAffected":1,"lastInsertId":1},{"rowsAffected":1,"lastInsertId":5},{"rowsAffected":1,"lastInsertId":6}])");
  EXPECT_EQ(sql("select", file, "SELECT id, name FROM t ORDER BY id"),
            R"([{"id":5,"name":"a"},{"id":6,"name":"b"}])");

  struct Case {
    const char* what;
    json statements;
    std::string error;
  };
  // Each list begins with a DELETE that would succeed alone, so a partial run would show as
  // missing rows. Errors count statements from 1: the null name is in the third entry, hence
  // "sentencia 3".
  const Case cases[] = {
      {"a NOT NULL failure after the deletion",
       json::array({json{{"sql", "DELETE FROM t"}},
                    json{{"sql", "INSERT INTO t VALUES ($1, $2)"}, {"values", {7, "c"}}},
                    json{{"sql", "INSERT INTO t VALUES ($1, $2)"}, {"values", {8, nullptr}}}}),
       "error: sentencia 3: NOT NULL constraint failed: t.name"},
      {"a statement that would commit on its own",
       json::array({json{{"sql", "DELETE FROM t"}}, json{{"sql", "SELECT 1; /* x */ COMMIT"}}}),
       "error: sentencia 2: no se admiten sentencias de transacción dentro de la lista"},
      {"a malformed entry, refused before anything runs",
       json::array({json{{"sql", "DELETE FROM t"}}, json{{"values", json::array()}}}),
       "error: sentencia 2: falta el texto SQL \"sql\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call({{"op", "transaction"}, {"db", file}, {"statements", c.statements}}), c.error)
        << c.what;
    // Every case must leave the same two rows, which also lets the next case start from a known
    // state.
    EXPECT_EQ(sql("select", file, "SELECT id, name FROM t ORDER BY id"),
              R"([{"id":5,"name":"a"},{"id":6,"name":"b"}])")
        << c.what;
  }
  EXPECT_EQ(call({{"op", "transaction"}, {"db", file}}),
            "error: falta la lista de sentencias \"statements\"");
}

}  // namespace
