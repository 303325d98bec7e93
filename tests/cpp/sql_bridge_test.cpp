// The SQL bridge on real SQLite files in a temporary folder: parameter binding, value types,
// connection options, locking against a second process, ordering, closing and error texts.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "bridges/bridges.hpp"
#include "bridges/sql_json.hpp"
#include "core/base64.hpp"
#include "ipc/bulk.hpp"
#include "sql_test_fixture.hpp"

// Handed to posix_spawnp below so that the sqlite3 shell inherits this process's environment;
// POSIX leaves the declaration to the program.
extern char** environ;

namespace fs = std::filesystem;
using kir::json;
using kir::Outcome;
using namespace std::chrono_literals;

namespace {

using kir::testing::text_of;

// Adds shorthands over the fixture's call(), which sends one operation and waits for its outcome;
// tests that need several requests in flight use post() and wait() directly.
class SqlBridgeTest : public kir::testing::SqlBridgeFixture {
 protected:
  // A braced list such as {1, "nuevo"} arrives here as a JSON array, the form the bridge expects
  // for "values".
  Outcome execute(const std::string& database, const std::string& sql,
                  json values = json::array()) {
    return call({{"op", "execute"}, {"db", database}, {"sql", sql}, {"values", values}});
  }
  Outcome select(const std::string& database, const std::string& sql, json values = json::array()) {
    return call({{"op", "select"}, {"db", database}, {"sql", sql}, {"values", values}});
  }
  // Runs statements that must succeed.
  void exec_ok(const std::string& database, const std::string& sql, json values = json::array()) {
    // An ASSERT inside a helper ends the helper only: after a failed statement the calling test
    // records the failure and goes on.
    Outcome outcome = execute(database, sql, std::move(values));
    ASSERT_TRUE(outcome.ok) << sql << ": " << outcome.error;
  }
};

// SQLite treats "$2" as a name and numbers names by first appearance, so in "SET a = $2 WHERE id =
// $1" its own index for $2 is 1. The binding therefore has to go by the digits in the name. Bound
// by index, the update would look for the id "nuevo" and change nothing.
TEST_F(SqlBridgeTest, BindsNumberedNamedAndPositionalParameters) {
  const std::string a = db("app.db");
  exec_ok(a, "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT)");
  exec_ok(a, "INSERT INTO t VALUES (1, 'uno', 'one'), (2, 'dos', 'two')");
  // "$2" appears first in the text, yet it takes the second value.
  Outcome update = execute(a, "UPDATE t SET a = $2 WHERE id = $1", {1, "nuevo"});
  ASSERT_TRUE(update.ok) << update.error;
  EXPECT_EQ(update.value["rowsAffected"], 1);

  struct Case {
    const char* label;
    std::string sql;
    json values;
    // The answer as text_of writes it: the JSON of the rows, or "error: " and the message.
    std::string expected;
  };
  // Surplus values are accepted, while a parameter without a value is an error and does not become
  // NULL. With $3, $1 and the values p, q, r the answer is x = r and y = p.
  const Case cases[] = {
      {"$N by name after the update", "SELECT a FROM t WHERE id = $1", {1}, R"([{"a":"nuevo"}])"},
      {"$N in reverse order", "SELECT $3 AS x, $1 AS y", {"p", "q", "r"}, R"([{"x":"r","y":"p"}])"},
      {"$N used twice", "SELECT $1 AS x, $1 || $2 AS y", {"a", "b"}, R"([{"x":"a","y":"ab"}])"},
      {"? positional", "SELECT ? AS x, ? AS y", {10, 20}, R"([{"x":10,"y":20}])"},
      {"?NNN by number", "SELECT ?2 AS x, ?1 AS y", {10, 20}, R"([{"x":20,"y":10}])"},
      {"extra values are ignored", "SELECT $1 AS x", {1, 2, 3}, R"([{"x":1}])"},
      {"no values at all", "SELECT 1 AS x", json::array(), R"([{"x":1}])"},
      {"missing value",
       "SELECT $1 AS x, $2 AS y",
       {1},
       "error: falta el valor del parámetro $2: se recibieron 1 valores"},
      {"missing positional value",
       "SELECT ? AS x, ? AS y",
       {1},
       "error: falta el valor del parámetro ?2: se recibieron 1 valores"},
      {"named parameter of another form",
       "SELECT :nombre AS x",
       {1},
       "error: parámetro no admitido: :nombre (use $N, ? o ?N)"},
      {"$0 is not a number of a value",
       "SELECT $0 AS x",
       {1},
       "error: parámetro no admitido: $0 (use $N, ? o ?N)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(select(a, c.sql, c.values)), c.expected) << c.label;
  }
}

TEST_F(SqlBridgeTest, ValuesRoundTripWithTheirTypes) {
  const std::string a = db("app.db");
  // Column x has no declared type, so SQLite applies no conversion on storing, and typeof()
  // reports exactly what the bridge bound.
  exec_ok(a, "CREATE TABLE v (id INTEGER PRIMARY KEY, x)");
  std::string all_bytes;
  // Covers byte 0 and the bytes that are not valid UTF-8, which would be cut or replaced if a blob
  // passed through the text path.
  for (int i = 0; i < 256; ++i) all_bytes.push_back(char(i));
  const std::string blob64 = kir::base64_encode(all_bytes);

  struct Case {
    const char* label;
    json value;          // bound as it comes from the page
    std::string stored;  // what the select answers for it
    const char* type;    // typeof() in SQLite
  };
  // A number takes the integer type when it is whole and fits in 64 bits: 42.0 is stored as 42.
  // The value 18446744073709551615 is above INT64_MAX, so it is bound as a double, whose nearest
  // value is 2^64, and comes back as 18446744073709551616. Texts come back with non-ASCII
  // characters escaped, and blobs travel as an object with "$bytes" in base64.
  const Case cases[] = {
      {"largest int64", json(INT64_MAX), "9223372036854775807", "integer"},
      {"smallest int64", json(INT64_MIN), "-9223372036854775808", "integer"},
      {"whole number sent as a float", json(42.0), "42", "integer"},
      {"real", json(3.25), "3.25", "real"},
      {"tiny real", json(1e-300), "1e-300", "real"},
      {"beyond int64 becomes real", json(uint64_t(18446744073709551615ULL)), "18446744073709551616",
       "real"},
      {"text with ñ and escapes", json("ñandú \"q\" \\ \n\t\x01"),
       R"("\u00f1and\u00fa \"q\" \\ \n\t\u0001")", "text"},
      {"text with an emoji", json("🎵 canción"), R"("\ud83c\udfb5 canci\u00f3n")", "text"},
      {"empty text", json(""), R"("")", "text"},
      {"null", json(nullptr), "null", "null"},
      {"true", json(true), "1", "integer"},
      {"false", json(false), "0", "integer"},
      {"all 256 byte values", json{{"$bytes", blob64}}, R"({"$bytes":")" + blob64 + "\"}", "blob"},
      {"empty blob", json{{"$bytes", ""}}, R"({"$bytes":""})", "blob"},
  };
  int id = 0;
  for (const Case& c : cases) {
    ++id;
    // The value under test is the second of the two, which is why the refusals further down speak
    // of value 2.
    Outcome insert = execute(a, "INSERT INTO v (id, x) VALUES ($1, $2)", {id, c.value});
    ASSERT_TRUE(insert.ok) << c.label << ": " << insert.error;
    // The value and its storage class are read in the same row, since 42 looks the same in JSON
    // whether it was stored as an integer or as a real.
    EXPECT_EQ(text_of(select(a, "SELECT x, typeof(x) AS t FROM v WHERE id = $1", {id})),
              "[{\"x\":" + c.stored + ",\"t\":\"" + c.type + "\"}]")
        << c.label;
  }

  // Values a page cannot send but a database may hold.
  EXPECT_EQ(text_of(select(a,
                           "SELECT CAST(X'61FF62' AS TEXT) AS bad, 9e999 AS inf, -9e999 AS ninf, "
                           "CAST(X'6100' AS TEXT) || 'b' AS nul")),
            R"([{"bad":"a\ufffdb","inf":1e999,"ninf":-1e999,"nul":"a\u0000b"}])");

  struct Refused {
    const char* label;
    json value;
    std::string error;
  };
  // The position in the message counts from 1. Plain arrays and objects are refused instead of
  // being stored as JSON text, and an object counts as a blob only in the "$bytes" form.
  const Refused refused[] = {
      {"bad base64", json{{"$bytes", "@@@"}}, "error: el valor 2 no es base64 válido"},
      {"an array", json::array({1, 2}),
       "error: el valor 2 no se puede guardar: se admiten números, textos, null, booleanos y "
       "bytes"},
      {"another object", json{{"a", 1}},
       "error: el valor 2 no se puede guardar: se admiten números, textos, null, booleanos y "
       "bytes"},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(text_of(execute(a, "INSERT INTO v (id, x) VALUES ($1, $2)", {999, r.value})), r.error)
        << r.label;
  }
  // A "values" that is not a list is refused as a whole, even though this statement has no
  // parameters.
  EXPECT_EQ(text_of(call({{"op", "select"}, {"db", a}, {"sql", "SELECT 1"}, {"values", 5}})),
            "error: los valores deben ser una lista");
}

// A broken sequence costs one U+FFFD per longest valid beginning. E2 82 could still have become a
// three-byte character, so the pair gives one mark. C0 can begin nothing, so C0 AF gives two; A0
// may not follow ED, so ED A0 80 gives three; and 90 may not follow F4, so F4 90 80 80 gives four.
TEST(SqlJson, InvalidUtf8IsReplacedByMaximalSubparts) {
  struct Case {
    const char* label;
    std::string input;
    std::string expected;
  };
  // Six ASCII characters, a backslash and "ufffd", because the writer escapes everything beyond
  // ASCII.
  const std::string r = "\\ufffd";
  // Characters above U+FFFF become a surrogate pair: for U+1F3B5, subtracting 0x10000 leaves
  // 0xF3B5, whose upper bits 0x3C give d83c and whose lower ten bits 0x3B5 give dfb5. The byte 7F
  // is no control character for JSON and passes unescaped, as does the slash.
  const Case cases[] = {
      {"plain ascii longer than a word", "abcdefghijklmnopqrstuvwxyz",
       "\"abcdefghijklmnopqrstuvwxyz\""},
      {"valid two, three and four bytes", "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x8E\xB5",
       R"("\u00f1\u20ac\ud83c\udfb5")"},
      {"highest code points of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       "\"\x7F\\u07ff\\uffff\\udbff\\udfff\""},
      {"lone continuation byte", "a\x80z", "\"a" + r + "z\""},
      {"truncated three-byte sequence", "a\xE2\x82z", "\"a" + r + "z\""},
      {"truncated at the end", "a\xF0\x9F\x8E", "\"a" + r + "\""},
      {"overlong form", "\xC0\xAF", "\"" + r + r + "\""},
      {"encoded surrogate", "\xED\xA0\x80", "\"" + r + r + r + "\""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},
      {"invalid byte inside a long ascii run", "abcdefgh\xFFijklmnop",
       "\"abcdefgh" + r + "ijklmnop\""},
      {"controls and quotes", std::string("\"\\/\b\f\x1F\x7F", 7),
       "\"\\\"\\\\/\\b\\f\\u001f\x7F\""},
  };
  for (const Case& c : cases) {
    kir::JsonBuffer buffer;
    kir::write_json_string(buffer, c.input);
    std::string out = buffer.take();
    EXPECT_EQ(out, c.expected) << c.label;
    // With exceptions turned off, parse() marks bad input as discarded, so a malformed output
    // fails its own case and the loop goes on.
    EXPECT_FALSE(json::parse(out, nullptr, false).is_discarded()) << c.label;
  }
}

// Long texts are written in slices: sequences and escapes that straddle a slice's end, and a text
// of many slices, come out exactly as a JSON library writes them in its ASCII form.
TEST(SqlJson, LongTextsMatchAJsonLibrary) {
  std::string mixed;
  // The runs of "a", 0 to 12 long, keep shifting the quotes, line breaks and multi-byte
  // characters, so that they fall at many different offsets of a slice. For i = 3 the piece is "ñ"
  // and three a's; for i = 11 a line break and eleven.
  for (int i = 0; mixed.size() < 200'000; ++i) {
    mixed += (i % 7 == 0) ? "\"" : (i % 11 == 0) ? "\n" : (i % 3 == 0) ? "ñ" : "🎵";
    mixed += std::string(size_t(i % 13), 'a');
  }
  const std::string ascii(100'000, 'x');
  const std::string escapes(40'000, '\x01');
  // as_const gives the three pointers the same type; a braced list that mixed pointers to const
  // and non-const strings would not compile in this loop.
  for (const std::string* text : {&std::as_const(mixed), &ascii, &escapes}) {
    kir::JsonBuffer buffer;
    // The brackets put the string between other output, so the test also covers a writer that
    // continues a buffer already begun.
    buffer.put('[');
    kir::write_json_string(buffer, *text);
    buffer.put(']');
    // The last argument of dump() asks for ASCII output, the form write_json_string produces.
    EXPECT_EQ(buffer.take(), json::array({*text}).dump(-1, ' ', true)) << text->size() << " bytes";
  }
}

// SQLite normally leaves foreign keys off and keeps the setting per connection, not in the file,
// so the bridge has to turn them on each time it opens one. The test inserts an orphan row through
// first connections, a shared one and a reopened one.
TEST_F(SqlBridgeTest, ForeignKeysAreEnforcedOnEveryConnection) {
  const std::string schema =
      "CREATE TABLE padre (id INTEGER PRIMARY KEY);"
      "CREATE TABLE hijo (id INTEGER PRIMARY KEY, padre_id INTEGER REFERENCES padre(id));";
  const std::string orphan = "INSERT INTO hijo (id, padre_id) VALUES (1, 99)";
  for (const char* name : {"a.db", "b.db"}) {
    // A load answers the connection string it was given, as a JSON string.
    ASSERT_EQ(text_of(call({{"op", "load"}, {"db", db(name)}})), json(db(name)).dump());
    exec_ok(db(name), schema);
    EXPECT_EQ(text_of(execute(db(name), orphan)), "error: FOREIGN KEY constraint failed") << name;
  }
  // The same file named another way shares the connection already open (a TEMP table lives on
  // one connection only), and enforces foreign keys as well.
  const std::string same = "sqlite:" + (dir_ / "sub" / ".." / "a.db").string();
  exec_ok(db("a.db"), "CREATE TEMP TABLE marca (x)");
  ASSERT_EQ(text_of(call({{"op", "load"}, {"db", same}})), json(same).dump());
  EXPECT_EQ(text_of(select(same, "SELECT count(*) AS n FROM temp.marca")), R"([{"n":0}])");
  EXPECT_EQ(text_of(execute(same, orphan)), "error: FOREIGN KEY constraint failed");
  // A connection opened anew after a close.
  ASSERT_TRUE(call({{"op", "close"}, {"db", db("a.db")}}).ok);
  // No load comes before this select: a request for a database that is not open opens it, with the
  // same options.
  EXPECT_EQ(text_of(select(db("a.db"), "PRAGMA foreign_keys")), R"([{"foreign_keys":1}])");
  EXPECT_EQ(text_of(execute(db("a.db"), orphan)), "error: FOREIGN KEY constraint failed");
}

// The searches fold stored texts and typed words with "casefold" on every connection, read-only
// ones too, as ICU folds them on every system; LOWER, UPPER and LIKE stay ASCII-only.
TEST_F(SqlBridgeTest, EveryConnectionFoldsTextsByUnicodesRules) {
  const std::string a = db("app.db");
  exec_ok(a, "CREATE TABLE n (id INTEGER PRIMARY KEY, nombre TEXT)");
  exec_ok(a,
          "INSERT INTO n VALUES (1, 'Álvaro Medina'), (2, 'Grupo Ñandutí'), (3, 'Éxodo'),"
          " (4, 'Çanta'), (5, 'canción'), (6, 'Straße'), (7, 'ΣΟΦΟΣ'), (8, 'İzmir'),"
          " (9, 'Ǆemal'), (10, 'Luna'), (11, NULL)");
  // The answer to a read-only load is itself a connection string; the second pass of the loop uses
  // it as its database.
  Outcome ro = call({{"op", "load"}, {"db", a}, {"readOnly", true}});
  ASSERT_TRUE(ro.ok) << ro.error;
  const std::string reader = ro.value.get<std::string>();
  struct Case {
    const char* word;
    const char* ids;
  };
  // Folding ignores case but not accents: "strasse" finds "Straße" because ß folds to ss, while
  // "cancion" does not find "canción". "İ" folds to an i with a combining dot, and the three forms
  // of "ǆ" fold to one. The word is not escaped, so "_" and "%" act as wildcards; "%" finds rows 1
  // to 10 but not row 11, whose NULL matches nothing.
  const Case cases[] = {
      {"álvaro", "[1]"},
      {"ÁLVARO", "[1]"},
      {"Álvaro", "[1]"},
      {"ñandutí", "[2]"},
      {"ÑANDUTÍ", "[2]"},
      {"éxodo", "[3]"},
      {"ÉXODO", "[3]"},
      {"çanta", "[4]"},
      {"cancion", "[]"},
      {"CANCIÓN", "[5]"},
      {"strasse", "[6]"},
      {"STRASSE", "[6]"},
      {"σοφος", "[7]"},
      {"i\u0307zmir", "[8]"},
      {"ǅemal", "[9]"},
      {"ǆ", "[9]"},
      {"LUNA", "[10]"},
      {"l_na", "[10]"},
      {"%", "[1,2,3,4,5,6,7,8,9,10]"},
  };
  for (const std::string& database : {a, reader}) {
    for (const auto& c : cases) {
      // json_group_array returns the list as one text value, which is why the expected ids sit
      // inside quotes. The inner ORDER BY fixes their order, and no match gives "[]", not a
      // missing row.
      Outcome found = select(database,
                             "SELECT json_group_array(id) AS ids FROM (SELECT id FROM n WHERE "
                             "casefold(nombre) LIKE casefold('%' || $1 || '%') ORDER BY id)",
                             {c.word});
      EXPECT_EQ(text_of(found), std::string(R"([{"ids":")") + c.ids + R"("}])")
          << c.word << " on " << database;
    }
  }
  // NULL stays NULL, whereas a number is folded as its text and comes back as the string "12".
  EXPECT_EQ(text_of(select(a, "SELECT casefold(NULL) AS n, casefold(12) AS i, casefold('ẞ') AS s")),
            R"([{"n":null,"i":"12","s":"ss"}])");
  // The database's own functions fold A to Z only, as the lookups by name expect.
  EXPECT_EQ(text_of(select(a,
                           "SELECT LOWER('ÁLVARO') AS l, UPPER('ñandú') AS u,"
                           " 'Álvaro' LIKE 'álvaro' AS k")),
            R"([{"l":"\u00c1lvaro","u":"\u00f1AND\u00fa","k":0}])");
}

#ifndef _WIN32  // the other process is the sqlite3 shell of this system
// Checks that a write meeting a foreign lock waits for it instead of failing with a busy error,
// and that the wait does not hold up the caller. The other writer has to be a real process, so
// that the lock is the one SQLite takes on the file.
TEST_F(SqlBridgeTest, WriteWaitsForAnotherProcessLock) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "the sqlite3 shell is not installed";
  }
  const fs::path file = dir_ / "shared.db";
  const std::string a = "sqlite:" + file.string();
  exec_ok(a, "CREATE TABLE t (id INTEGER PRIMARY KEY, quien TEXT)");

  // A second process takes the write lock, says so by creating a marker file, holds the lock for
  // a second and commits.
  const fs::path marker = dir_ / "locked";
  const fs::path script = dir_ / "lock.sql";
  // The marker is touched after the INSERT, when the exclusive lock is already held; made any
  // earlier, it could let the bridge write first. The temporary stream is closed at the end of the
  // statement, so the script is complete before the shell reads it.
  std::ofstream(script) << "BEGIN EXCLUSIVE;\n"
                           "INSERT INTO t (id, quien) VALUES (1, 'otro proceso');\n"
                           ".shell touch '"
                        << marker.string()
                        << "'\n"
                           ".shell sleep 1\n"
                           "COMMIT;\n";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The shell reads the script as its standard input, descriptor 0, and its output is thrown away
  // so that it does not mix with the test's.
  posix_spawn_file_actions_addopen(&actions, 0, script.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // argv wants pointers to writable characters, so the words are kept in local strings that live
  // until the spawn is done.
  std::string program = "sqlite3", path = file.string();
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, "sqlite3", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The wait for the marker has a limit, so a shell that fails to start or to lock ends the test
  // with a message instead of hanging it.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(fs::exists(marker)) << "the other process never took the lock";

  // Sent with post(), not call(), because the test has to look at the answer while it is still
  // pending.
  auto write = post({{"op", "execute"},
                     {"db", a},
                     {"sql", "INSERT INTO t (quien) VALUES ($1)"},
                     {"values", {"puente"}}});
  // handle() came back at once: the write is still waiting for the lock.
  EXPECT_NE(write.wait_for(0s), std::future_status::ready);
  Outcome outcome = wait(write);
  int status = 0;
  // Collects the child so that it does not remain as a zombie; exit code 0 shows that its own
  // insert and commit went through.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  // The write ran after the other process committed: its row took the next id.
  EXPECT_EQ(outcome.value["lastInsertId"], 2);
  EXPECT_EQ(text_of(select(a, "SELECT id, quien FROM t ORDER BY id")),
            R"([{"id":1,"quien":"otro proceso"},{"id":2,"quien":"puente"}])");
}
#endif

// The cases run in order on one table, and each expected answer builds on the rows left by those
// before it.
TEST_F(SqlBridgeTest, ExecuteAnswersChangesAndLastInsertId) {
  const std::string a = db("app.db");
  struct Case {
    const char* label;
    std::string sql;
    json values;
    std::string expected;
  };
  const Case cases[] = {
      {"create table", "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER)", json::array(),
       R"({"rowsAffected":0,"lastInsertId":0})"},
      {"insert one",
       "INSERT INTO t (n) VALUES ($1)",
       {5},
       R"({"rowsAffected":1,"lastInsertId":1})"},
      {"insert three", "INSERT INTO t (n) VALUES (6), (7), (8)", json::array(),
       R"({"rowsAffected":3,"lastInsertId":4})"},
      {"update three",
       "UPDATE t SET n = n + 1 WHERE n > $1",
       {5},
       R"({"rowsAffected":3,"lastInsertId":4})"},
      {"update nothing",
       "UPDATE t SET n = 0 WHERE id = $1",
       {999},
       R"({"rowsAffected":0,"lastInsertId":4})"},
      // A statement that changes no rows does not report an earlier statement's count.
      {"pragma after an update", "UPDATE t SET n = 1; PRAGMA user_version = 3", json::array(),
       R"({"rowsAffected":0,"lastInsertId":4})"},
      {"several statements, each binds its own",
       "INSERT INTO t (n) VALUES ($1); DELETE FROM t WHERE n = $1 OR id < $2",
       {50, 3},
       R"({"rowsAffected":3,"lastInsertId":5})"},
      {"delete all", "DELETE FROM t", json::array(), R"({"rowsAffected":2,"lastInsertId":5})"},
      // Without AUTOINCREMENT an empty table starts again from 1.
      {"blanks and a comment after the last statement", "INSERT INTO t (n) VALUES (1);  -- fin\n ",
       json::array(), R"({"rowsAffected":1,"lastInsertId":1})"},
      {"pragma that answers a row", "PRAGMA journal_mode = WAL", json::array(),
       R"({"rowsAffected":0,"lastInsertId":1})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(execute(a, c.sql, c.values)), c.expected) << c.label;
  }
}

// The answers are compared as text, which makes the order of the columns part of the test: "zeta"
// has to come before "alfa", as the table declares them.
TEST_F(SqlBridgeTest, SelectKeysRowsByColumnNamesInOrder) {
  const std::string a = db("app.db");
  exec_ok(a,
          "CREATE TABLE kir_temas (id INTEGER PRIMARY KEY, titulo TEXT, zeta REAL, alfa TEXT);"
          "INSERT INTO kir_temas VALUES (1, 'Uno', 1.5, NULL), (2, 'Dos', NULL, 'x');");
  struct Case {
    const char* label;
    std::string sql;
    std::string expected;
  };
  // Beside a lone MAX(), SQLite takes a bare column from the row that holds the maximum, so T is
  // "Dos", the title of id 2. A column without an alias is keyed by its expression as written,
  // spaces included. Select also runs statements that return no rows, and they add nothing to the
  // list.
  const Case cases[] = {
      {"declared order, not alphabetical", "SELECT * FROM kir_temas ORDER BY id",
       R"([{"id":1,"titulo":"Uno","zeta":1.5,"alfa":null},{"id":2,"titulo":"Dos","zeta":null,"alfa":"x"}])"},
      {"aliases as written",
       "SELECT COUNT(*) as count, MAX(id) AS \"Máximo id\", titulo AS T FROM kir_temas",
       R"([{"count":2,"M\u00e1ximo id":2,"T":"Dos"}])"},
      {"expression without alias", "SELECT id + 1, lower(titulo) FROM kir_temas WHERE id = 1",
       R"j([{"id + 1":2,"lower(titulo)":"uno"}])j"},
      {"no rows", "SELECT * FROM kir_temas WHERE id < 0", "[]"},
      {"rows of several statements follow each other", "SELECT 1 AS a; SELECT 'b' AS b",
       R"([{"a":1},{"b":"b"}])"},
      {"a statement without rows", "UPDATE kir_temas SET zeta = zeta", "[]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(select(a, c.sql)), c.expected) << c.label;
  }

  // An answer of several megabytes, past every growth step of the buffer.
  Outcome big = select(a,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "40000) SELECT i, printf('fila %d con ñ y texto de relleno', i) AS t, "
                       "i * 0.5 AS r FROM n");
  ASSERT_TRUE(big.ok) << big.error;
  // The size is taken from raw_json because a select hands its rows over as finished JSON text.
  // The shift gives 2 MiB, which the 40,000 rows exceed.
  EXPECT_GT(big.raw_json.size(), size_t(2) << 20);
  json rows = json::parse(big.raw_json);
  ASSERT_EQ(rows.size(), 40000u);
  // The last row's r is the real 20000.0; the JSON library compares numbers by value across types,
  // so the integer 20000 matches it.
  EXPECT_EQ(rows[39999],
            json({{"i", 40000}, {"t", "fila 40000 con ñ y texto de relleno"}, {"r", 20000}}));
  // A row from the middle, index 12344 counted from 0, shows that growing the buffer lost or
  // shifted nothing on the way.
  EXPECT_EQ(rows[12344]["t"], "fila 12345 con ñ y texto de relleno");
}

// The "compact" field picks the form of the answer: "columns" is JSON by columns, "binary" is the
// binary body, and "rows" lets the size of the answer decide between the two.
TEST_F(SqlBridgeTest, SelectAnswersLargeRowsAsOneBinaryBody) {
  const std::string a = db("app.db");
  exec_ok(a,
          "CREATE TABLE t (n INTEGER, s TEXT);"
          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000) "
          "INSERT INTO t SELECT i, 'texto ' || (i % 50) FROM c;");
  auto ask = [&](const std::string& sql, const char* compact) {
    return call({{"op", "select"},
                 {"db", a},
                 {"sql", sql},
                 {"values", json::array()},
                 {"compact", compact}});
  };
  // A small answer stays JSON by columns, as the "columns" form writes it.
  const std::string small = "SELECT n, s FROM t WHERE n <= 3 ORDER BY n";
  Outcome in_reply = ask(small, "rows");
  ASSERT_TRUE(in_reply.ok) << in_reply.error;
  EXPECT_FALSE(in_reply.is_bytes);
  EXPECT_EQ(text_of(in_reply), text_of(ask(small, "columns")));
  // Repeated texts are kept once in "texts", and a text column holds positions in that list under
  // "t"; a column of numbers is written as it is.
  EXPECT_EQ(text_of(in_reply),
            R"([{"columns":["n","s"],"count":3,"texts":["texto 1","texto 2","texto 3"],)"
            R"("data":[[1,2,3],{"t":[0,1,2]}]}])");

  // A large one is the binary body, a bulk answer of its own kind.
  Outcome large = ask("SELECT n, s FROM t ORDER BY n", "rows");
  ASSERT_TRUE(large.ok) << large.error;
  ASSERT_TRUE(large.is_bytes);
  EXPECT_STREQ(large.bytes_kind, "rows");
  // Refers to the bytes inside large, so it must not be read once large has been moved into
  // frame_answer_bulk below.
  const std::string& body = large.bytes;
  // Reads four bytes at an offset in the machine's byte order; memcpy avoids any demand on the
  // alignment of the string's data.
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, body.data() + at, 4);
    return v;
  };
  EXPECT_EQ(body.substr(0, 4), "KRW1");
  EXPECT_EQ(u32(4), 1u);        // one set
  EXPECT_EQ(u32(8), 2u);        // two columns
  EXPECT_EQ(u32(12), 20000u);   // its rows
  // The texts come from i % 50, so 20,000 rows hold just fifty different ones, and the body stores
  // each once.
  EXPECT_EQ(u32(16), 52u);      // 50 distinct texts and the two names
  EXPECT_EQ(u32(40 + 8), 0u);   // first column: numbers
  EXPECT_EQ(u32(40 + 12), 1u);  // second: texts
  // The length is a whole number of 8-byte units.
  EXPECT_EQ(body.size() % 8, 0u);
  kir::BulkStore store;
  // The framed answer has to name the kind "rows", so that the receiver can tell this body from
  // other binary answers.
  EXPECT_NE(kir::frame_answer_bulk(json(7), std::move(large), store).find("\"kind\":\"rows\""),
            std::string::npos);

  // "binary" answers the body whatever its size; the statement's failure stays an error text.
  Outcome forced = ask(small, "binary");
  ASSERT_TRUE(forced.ok && forced.is_bytes);
  EXPECT_EQ(forced.bytes.substr(0, 4), "KRW1");
  // The statement fails before there are rows to pack, and the failure arrives as an ordinary
  // error, not as a body.
  EXPECT_EQ(text_of(ask("SELECT * FROM falta", "rows")), "error: no such table: falta");
}

// Covers the order of work around a close and what a later request finds: pending inserts finish
// first, closing again is harmless, and the next request opens whatever file is then in place.
TEST_F(SqlBridgeTest, CloseFinishesQueuedWorkAndLoadOpensAgain) {
  const fs::path file = dir_ / "app.db";
  const std::string a = "sqlite:" + file.string();
  ASSERT_EQ(text_of(call({{"op", "load"}, {"db", a}})), json(a).dump());
  EXPECT_TRUE(fs::exists(file)) << "load creates the file";
  // In this mode SQLite keeps a "-wal" file beside the database until the last connection closes
  // properly, so its absence later proves a real close.
  exec_ok(a, "PRAGMA journal_mode = WAL");
  exec_ok(a, "CREATE TABLE t (n INTEGER)");

  // Work posted before the close is done before the close answers.
  std::vector<std::future<Outcome>> inserts;
  // The inserts are posted without waiting for their answers, so that many can still be queued
  // when the close arrives.
  for (int i = 0; i < 50; ++i) {
    inserts.push_back(post(
        {{"op", "execute"}, {"db", a}, {"sql", "INSERT INTO t VALUES ($1)"}, {"values", {i}}}));
  }
  auto closing = post({{"op", "close"}, {"db", a}});
  EXPECT_EQ(text_of(wait(closing)), "null");
  for (auto& insert : inserts) {
    // A wait of zero: the close has answered, so each earlier insert must have its answer already.
    // Waiting longer here would hide a close that overtook them.
    ASSERT_EQ(insert.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(insert.get().ok);
  }
  // The last connection closed: SQLite folded the write-ahead log back into the file.
  EXPECT_FALSE(fs::exists(dir_ / "app.db-wal"));

  EXPECT_EQ(text_of(call({{"op", "close"}, {"db", a}})), "null") << "closing twice";
  // Closing a database that was not opened answers null as well, and must not create its file.
  EXPECT_EQ(text_of(call({{"op", "close"}, {"db", db("never.db")}})), "null") << "never opened";
  EXPECT_FALSE(fs::exists(dir_ / "never.db"));

  // A closed file may be replaced; the next load opens what is then in place.
  fs::remove(file);
  // The table t was in the removed file. A count of 0 shows that the bridge opened a new, empty
  // file and did not go on with an old handle.
  EXPECT_EQ(text_of(select(a, "SELECT count(*) AS n FROM sqlite_master")), R"([{"n":0}])");
  exec_ok(a, "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (7)");
  ASSERT_TRUE(call({{"op", "close"}, {"db", a}}).ok);
  // The row written before the close is still there when the select opens the file again.
  EXPECT_EQ(text_of(select(a, "SELECT n FROM t")), R"([{"n":7}])");

  // A relative connection string names a file of the application data folder.
  exec_ok("sqlite:relativa.db", "CREATE TABLE r (x)");
  EXPECT_TRUE(fs::exists(dir_ / "relativa.db"));
}

// Messages from SQLite pass through with nothing but the "error: " that text_of puts in front;
// requests the bridge turns down itself, for their connection string or a missing field, carry its
// own text.
TEST_F(SqlBridgeTest, ErrorsAreTheEngineMessages) {
  const std::string a = db("app.db");
  exec_ok(a, "CREATE TABLE t (id INTEGER PRIMARY KEY, nombre TEXT NOT NULL)");
  exec_ok(a, "INSERT INTO t VALUES (1, 'a')");
  struct Case {
    const char* label;
    json operation;
    std::string expected;
  };
  const Case cases[] = {
      {"missing table",
       {{"op", "select"}, {"db", a}, {"sql", "SELECT COUNT(*) FROM kir_lineas1"}},
       "error: no such table: kir_lineas1"},
      {"syntax",
       {{"op", "execute"}, {"db", a}, {"sql", "SELEC 1"}},
       "error: near \"SELEC\": syntax error"},
      {"unique",
       {{"op", "execute"}, {"db", a}, {"sql", "INSERT INTO t VALUES (1, 'b')"}},
       "error: UNIQUE constraint failed: t.id"},
      {"not null",
       {{"op", "execute"}, {"db", a}, {"sql", "INSERT INTO t VALUES (2, NULL)"}},
       "error: NOT NULL constraint failed: t.nombre"},
      {"missing column",
       {{"op", "select"}, {"db", a}, {"sql", "SELECT zzz FROM t"}},
       "error: no such column: zzz"},
      {"folder missing",
       {{"op", "load"}, {"db", db("no-existe/app.db")}},
       "error: unable to open database file"},
      {"not a database",
       {{"op", "select"}, {"db", db("texto.db")}, {"sql", "SELECT * FROM sqlite_master"}},
       "error: file is not a database"},
      {"another kind of connection string",
       {{"op", "load"}, {"db", "postgres://x"}},
       "error: cadena de conexión no admitida: \"postgres://x\" (debe empezar por \"sqlite:\" y "
       "nombrar un archivo)"},
      {"empty path",
       {{"op", "load"}, {"db", "sqlite:"}},
       "error: cadena de conexión no admitida: \"sqlite:\" (debe empezar por \"sqlite:\" y nombrar "
       "un archivo)"},
      {"no connection string", {{"op", "load"}}, "error: falta la cadena de conexión \"db\""},
      {"no statement", {{"op", "select"}, {"db", a}}, "error: falta el texto SQL \"sql\""},
  };
  // The cases above only name this file; it has to exist before the loop runs, since opening a
  // missing one would create an empty and valid database. Its text is longer than the 100-byte
  // header and does not start as a SQLite file must.
  std::ofstream(dir_ / "texto.db") << "esto no es una base de datos, solo texto suficiente para "
                                      "ocupar la cabecera de cien bytes de un archivo SQLite....";
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(call(c.operation)), c.expected) << c.label;
  }
  // A failed statement leaves the connection usable.
  EXPECT_EQ(text_of(select(a, "SELECT nombre FROM t")), R"([{"nombre":"a"}])");
  // A file that could not be opened is tried again on the next request.
  fs::create_directory(dir_ / "no-existe");
  // The same connection string failed in the loop above. It succeeds now, so the bridge does not
  // remember the failure.
  EXPECT_EQ(text_of(call({{"op", "load"}, {"db", db("no-existe/app.db")}})),
            json(db("no-existe/app.db")).dump());
}

// Interleaves 600 inserts over two databases without waiting. The order has to hold within each
// database; nothing is claimed about the order between the two.
TEST_F(SqlBridgeTest, RequestsSentTogetherRunInOrderPerDatabase) {
  const std::string a = db("a.db"), b = db("b.db");
  for (const auto& name : {a, b})
    exec_ok(name, "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER)");
  std::vector<std::future<Outcome>> answers;
  constexpr int kCount = 300;
  for (int i = 1; i <= kCount; ++i) {
    for (const auto& name : {a, b}) {
      answers.push_back(post({{"op", "execute"},
                              {"db", name},
                              {"sql", "INSERT INTO t (n) VALUES ($1)"},
                              {"values", {i}}}));
    }
  }
  // Posted before any insert has been waited for, yet it must count all 300 rows of its database,
  // because it stands behind them in the queue.
  auto count_a = post({{"op", "select"}, {"db", a}, {"sql", "SELECT count(*) AS c FROM t"}});
  for (size_t k = 0; k < answers.size(); ++k) {
    Outcome outcome = wait(answers[k]);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // Even positions belong to a and odd ones to b, so k / 2 + 1 is the value of i that was sent:
    // request 5 went to b with i = 3 and must have received id 3.
    EXPECT_EQ(outcome.value["lastInsertId"], int(k / 2) + 1) << "request " << k;
  }
  EXPECT_EQ(text_of(wait(count_a)), "[{\"c\":" + std::to_string(kCount) + "}]");
  // Each row was given n equal to its place in the sending order, so a single id that differs from
  // n would betray a swap.
  EXPECT_EQ(text_of(select(b, "SELECT count(*) AS c FROM t WHERE id <> n")), R"([{"c":0}])");
}

// Shutdown lets the queued inserts finish and closes the connections; after that the bridge
// refuses statements with a text of its own.
TEST_F(SqlBridgeTest, ShutdownFinishesQueuedWorkThenRefuses) {
  const fs::path file = dir_ / "app.db";
  const std::string a = "sqlite:" + file.string();
  exec_ok(a, "PRAGMA journal_mode = WAL; CREATE TABLE t (n INTEGER)");
  std::vector<std::future<Outcome>> inserts;
  for (int i = 0; i < 20; ++i) {
    inserts.push_back(post(
        {{"op", "execute"}, {"db", a}, {"sql", "INSERT INTO t VALUES ($1)"}, {"values", {i}}}));
  }
  bridge_->shutdown();
  // An insert dropped by the shutdown would show here as a failed outcome.
  for (auto& insert : inserts) EXPECT_TRUE(wait(insert).ok);
  EXPECT_FALSE(fs::exists(dir_ / "app.db-wal")) << "every connection is closed";
  EXPECT_EQ(text_of(select(a, "SELECT 1")), "error: las bases de datos ya están cerradas");
  // A close is still answered with success after the shutdown, since there is nothing left to
  // close.
  EXPECT_EQ(text_of(call({{"op", "close"}, {"db", a}})), "null");
  bridge_->shutdown();  // a second time does nothing
}

// What the page's SQL may not do: reach another file, call through a pointer it made, damage
// the schema for good, or leave its file.
TEST_F(SqlBridgeTest, RefusesWhatReachesBeyondTheDatabase) {
  const std::string a = db("a.db");
  // The full-text table is made first, so that the last case can show that searching it still
  // works although fts3_tokenizer is refused.
  exec_ok(a, "CREATE TABLE t (n INTEGER); CREATE VIRTUAL TABLE f USING fts4(x)");
  // The folder has to exist for the names that go through "sub", since SQLite creates a missing
  // file but not a missing folder.
  fs::create_directories(dir_ / "sub");
  struct Case {
    std::string label;
    json operation;
    std::string expected;  // the whole answer, or the start of an error after "error: "
  };
  // The two helpers only build the operation; it runs later in the loop, so the cases can mix them
  // with hand-written loads.
  auto exec = [&](const std::string& sql) {
    return json{{"op", "execute"}, {"db", a}, {"sql", sql}, {"values", json::array()}};
  };
  auto sel = [&](const std::string& sql) {
    return json{{"op", "select"}, {"db", a}, {"sql", sql}, {"values", json::array()}};
  };
  const std::string outside = (dir_ / "outside.db").string();
  // "not authorized" is SQLite's text when an authorizer denies something while a statement is
  // being compiled. Each statement is compiled by itself, so one hidden behind "SELECT 1;" is
  // refused too. Relative names are judged by where they end: "sub/../in.db" stays inside the
  // folder and is accepted, "sub/../../x.db" leaves it. The text with the NUL is given its length,
  // 9, because a plain literal would end at the first character.
  const Case cases[] = {
      {"fts3_tokenizer with two arguments",
       sel("SELECT fts3_tokenizer('simple', x'4141414141414141')"), "error: not authorized"},
      {"fts3_tokenizer with one argument leaks no address", sel("SELECT fts3_tokenizer('simple')"),
       "error: not authorized"},
      {"fts3_tokenizer in upper case", sel("SELECT FTS3_TOKENIZER('porter')"),
       "error: not authorized"},
      {"writable_schema on", exec("PRAGMA writable_schema = ON"), "error: not authorized"},
      {"writable_schema read", sel("PRAGMA writable_schema"), "error: not authorized"},
      {"writable_schema after a statement", exec("SELECT 1; PRAGMA Writable_Schema = 1"),
       "error: not authorized"},
      {"attach", exec("ATTACH DATABASE '" + outside + "' AS other"), "error: not authorized"},
      {"attach through a select", sel("SELECT 1; ATTACH '" + outside + "' AS o"),
       "error: not authorized"},
      {"detach", exec("DETACH DATABASE main"), "error: not authorized"},
      {"vacuum into another file", exec("VACUUM INTO '" + outside + "'"), "error: "},
      {"load_extension", sel("SELECT load_extension('/lib/x86_64-linux-gnu/libc.so.6')"),
       "error: not authorized"},
      {"relative name out of the folder",
       {{"op", "load"}, {"db", "sqlite:../x.db"}},
       "error: cadena de conexión no admitida: \"sqlite:../x.db\" (un nombre relativo debe "
       "quedar dentro de la carpeta de datos)"},
      {"two levels up", {{"op", "load"}, {"db", "sqlite:../../x.db"}}, "error: cadena de conexión"},
      {"down and up past the folder",
       {{"op", "load"}, {"db", "sqlite:sub/../../x.db"}},
       "error: cadena de conexión"},
      {"the folder itself", {{"op", "load"}, {"db", "sqlite:sub/.."}}, "error: cadena de conexión"},
      {"down and up inside the folder",
       {{"op", "load"}, {"db", "sqlite:sub/../in.db"}},
       "\"sqlite:sub/../in.db\""},
      {"relative inside", {{"op", "load"}, {"db", "sqlite:sub/app.db"}}, "\"sqlite:sub/app.db\""},
      {"a NUL in the text (the engine would read nothing after it)",
       sel(std::string("\0SELECT 1", 9)), "error: el texto SQL no puede contener el carácter NUL"},
      // What the interface itself runs keeps working.
      {"journal mode", sel("PRAGMA journal_mode = WAL"), R"([{"journal_mode":"wal"}])"},
      {"table information", sel("SELECT name FROM pragma_table_info('t')"), R"([{"name":"n"}])"},
      {"table information pragma", sel("PRAGMA table_info(t)"), "[{\"cid\":0,"},
      {"integrity check", sel("PRAGMA integrity_check"), R"([{"integrity_check":"ok"}])"},
      {"checkpoint", sel("PRAGMA wal_checkpoint(TRUNCATE)"), R"([{"busy":0,)"},
      {"full text search", sel("SELECT count(*) AS c FROM f WHERE f MATCH 'x'"), R"([{"c":0}])"},
  };
  for (const Case& c : cases) {
    std::string answer = text_of(call(c.operation));
    // Only as much of the answer as the expected text is long gets compared, so a case may give
    // just the beginning where the rest varies.
    EXPECT_EQ(answer.substr(0, c.expected.size()), c.expected) << c.label << ": " << answer;
  }
  // A refusal has to come before anything is created: neither the attached file nor the one above
  // the folder may exist, while the two accepted names must.
  EXPECT_FALSE(fs::exists(dir_ / "outside.db"));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "x.db"));
  EXPECT_TRUE(fs::exists(dir_ / "in.db"));
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "app.db"));
  // The schema can still be read and table t is still listed once after the refused attempts.
  EXPECT_EQ(text_of(select(a, "SELECT count(*) AS c FROM sqlite_master WHERE name = 't'")),
            R"([{"c":1}])");
}

// In SQLite a failed constraint normally undoes its own statement and leaves the transaction open.
// Without a rollback by the bridge, the first insert would stay pending and the page's next
// request would land inside a transaction it knows nothing of.
TEST_F(SqlBridgeTest, AFailedExecuteThatBeganATransactionRollsItBack) {
  const std::string a = db("a.db");
  exec_ok(a, "CREATE TABLE t (n INTEGER NOT NULL)");
  struct Case {
    std::string label;
    std::string sql;
  };
  // The failures differ in when they happen: while running, while compiling and while binding. A
  // SAVEPOINT outside a transaction opens one just as BEGIN does, so it has to be undone too.
  const Case cases[] = {
      {"insert then a null", "BEGIN; INSERT INTO t VALUES (1); INSERT INTO t VALUES (NULL)"},
      {"a syntax error after the begin", "BEGIN IMMEDIATE; INSERT INTO t VALUES (2); INSERT INTO"},
      {"a missing value", "BEGIN; INSERT INTO t VALUES (3); INSERT INTO t VALUES ($1)"},
      {"a savepoint", "SAVEPOINT s; INSERT INTO t VALUES (4); SELECT * FROM nada"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(execute(a, c.sql).ok) << c.label;
    // No transaction is left open: a new one begins, and nothing of the failed one is there.
    Outcome again = execute(a, "BEGIN; COMMIT");
    // SQLite refuses a BEGIN inside a transaction, so this succeeds only if the failed request
    // left none open.
    EXPECT_TRUE(again.ok) << c.label << ": " << again.error;
    // Each case inserts one valid row before it fails; a count of 0 shows that this row was rolled
    // back, not committed.
    EXPECT_EQ(text_of(select(a, "SELECT count(*) AS c FROM t")), R"([{"c":0}])") << c.label;
  }
  // A transaction the page opened in an earlier request is the page's: a failure inside it
  // leaves it open until the page ends it.
  exec_ok(a, "BEGIN");
  EXPECT_FALSE(execute(a, "INSERT INTO t VALUES (NULL)").ok);
  // Had the failure rolled the transaction back, the insert would have committed by itself and
  // COMMIT would fail for lack of a transaction.
  exec_ok(a, "INSERT INTO t VALUES (5); COMMIT");
  EXPECT_EQ(text_of(select(a, "SELECT n FROM t")), R"([{"n":5}])");
}

// A shutdown cannot wait for a read without an end, but must not lose writes either: the statement
// that is running is interrupted, and those queued behind it still get their turn.
TEST_F(SqlBridgeTest, ShutdownInterruptsARunningReadAndStillRunsTheQueuedWrites) {
  const std::string a = db("a.db");
  exec_ok(a, "CREATE TABLE t (n INTEGER)");
  // The recursion has no stop condition, so only an interrupt can end this count.
  auto endless = post({{"op", "select"},
                       {"db", a},
                       {"sql",
                        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) "
                        "SELECT count(*) FROM c"}});
  auto queued = post({{"op", "execute"},
                      {"db", a},
                      {"sql", "INSERT INTO t VALUES (1)"},
                      {"values", json::array()}});
  // Gives the worker time to start the read, so that the shutdown meets a running statement and
  // not one still in the queue.
  std::this_thread::sleep_for(300ms);
  auto started = std::chrono::steady_clock::now();
  bridge_->shutdown();
  // A generous bound: it tells an interrupted read from an endless one and leaves room for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // The text SQLite gives for an interrupted statement, passed on like its other messages.
  EXPECT_EQ(text_of(wait(endless)), "error: interrupted");
  EXPECT_TRUE(wait(queued).ok) << "the work queued behind it still runs";
}

// Each database has a worker thread; one whose file could not be opened, or that was closed,
// must not keep its thread.
TEST_F(SqlBridgeTest, WorkersOfFailedAndClosedDatabasesEnd) {
  // Linux lists one entry in this folder per thread of the process, so the distance between the
  // iterators is the number of threads.
  auto threads = [] {
    return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
  };
  // A first database, so that the bridge's own threads have started.
  exec_ok(db("first.db"), "CREATE TABLE t (n INTEGER)");
  // Includes the worker of first.db, which stays open for the rest of the test and so belongs to
  // the baseline.
  const auto before = threads();
  // Each name is new and its folder is missing, so 40 separate databases fail to open; a thread
  // kept for each would stand out clearly in the count.
  for (int i = 0; i < 40; ++i) {
    Outcome failed = call({{"op", "load"}, {"db", db("missing-" + std::to_string(i) + "/a.db")}});
    EXPECT_EQ(text_of(failed), "error: unable to open database file");
  }
  // The other way for a worker to end: ten databases that open, do some work and are closed.
  for (int i = 0; i < 10; ++i) {
    const std::string name = db("closed-" + std::to_string(i) + ".db");
    exec_ok(name, "CREATE TABLE t (n INTEGER)");
    EXPECT_EQ(text_of(call({{"op", "close"}, {"db", name}})), "null");
  }
  // A worker may still be winding down when its answer arrives, so the count is polled for up to
  // ten seconds instead of being read once.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (threads() > before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  // Not an exact match, since a thread counted in the baseline may have ended in the meantime;
  // only growth is a leak.
  EXPECT_LE(threads(), before);
  // A name that failed opens once its folder is there.
  fs::create_directory(dir_ / "missing-0");
  EXPECT_EQ(text_of(call({{"op", "load"}, {"db", db("missing-0/a.db")}})),
            json(db("missing-0/a.db")).dump());
}

}  // namespace
