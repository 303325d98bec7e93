// Copies of a database that the SQL bridge holds open, on real SQLite files: the copy is made by
// SQLite, the live file keeps the process's locks and its write-ahead log, and every plain file
// operation of the host on the live file (or its side files) is refused. A second process (the
// sqlite3 shell, and a forked child asking the kernel about locks) checks what others see.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "bridges/fs_ops.hpp"
#include "command_call.hpp"
#include "sql_test_fixture.hpp"

namespace kir::testing {
namespace {

namespace fs = std::filesystem;

// SQLite's unix locks: a connection in WAL mode holds a read lock on the "shared" byte range of
// the database file for as long as it is open (SHARED_FIRST, SHARED_SIZE of os_unix.c).
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;

// Asked from a second process: the pid of a process holding a lock on the shared range of the
// file, or 0 when none does.
pid_t lock_holder(const fs::path& file) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    pid_t holder = 0;
    int fd = ::open(file.c_str(), O_RDONLY);
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = kSharedFirst;
    query.l_len = kSharedSize;
    if (fd >= 0 && ::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK) {
      holder = query.l_pid;
    }
    (void)!::write(pipe_fds[1], &holder, sizeof holder);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  pid_t holder = -1;
  if (::read(pipe_fds[0], &holder, sizeof holder) != sizeof holder) holder = -1;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return holder;
}

// What the sqlite3 shell, a second process, prints for the query on the file.
std::string shell(const fs::path& file, const std::string& sql) {
  std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\" 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  ::pclose(pipe);
  return output;
}

class DatabaseCopy : public SqlBridgeFixture {
 protected:
  void SetUp() override {
    SqlBridgeFixture::SetUp();
    live_ = dir_ / "app.db";
    ASSERT_TRUE(call({{"op", "load"}, {"db", db("app.db")}}).ok);
    for (const char* sql : {"PRAGMA journal_mode = WAL", "CREATE TABLE nota (texto TEXT)",
                            "INSERT INTO nota VALUES ('uno')", "INSERT INTO nota VALUES ('dos')"}) {
      ASSERT_TRUE(call({{"op", "execute"}, {"db", db("app.db")}, {"sql", sql}}).ok) << sql;
    }
  }
  std::string copy_to(const fs::path& target) {
    return text_of(call({{"op", "copy"}, {"db", db("app.db")}, {"dst", target.string()}}));
  }
  // The live file as the tests expect it after any operation: still locked by this process,
  // its log still there, and every committed row seen by a second process.
  void expect_live_file_intact(const std::string& step) {
    EXPECT_EQ(lock_holder(live_), ::getpid()) << step;
    EXPECT_TRUE(fs::exists(dir_ / "app.db-wal")) << step;
    EXPECT_EQ(shell(live_, "SELECT group_concat(texto) FROM nota"), "uno,dos\n") << step;
    // The shell has closed its connection: this one's log is still in place.
    EXPECT_TRUE(fs::exists(dir_ / "app.db-wal")) << step;
    EXPECT_EQ(lock_holder(live_), ::getpid()) << step;
  }
  fs::path live_;
};

TEST_F(DatabaseCopy, CopiesThroughSqliteAndKeepsTheLiveFileLocked) {
  expect_live_file_intact("before the copy");
  fs::path copy = dir_ / "backups" / "app.db.manual.db";
  fs::create_directories(copy.parent_path());
  fs::path stale = copy;
  write_file(stale, "an older copy, replaced whole");
  ASSERT_EQ(copy_to(copy), "null");
  expect_live_file_intact("after the copy");
  EXPECT_EQ(shell(copy, "PRAGMA integrity_check; SELECT group_concat(texto) FROM nota"),
            "ok\nuno,dos\n");
  // Nothing but the copy is left in its folder (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(copy.parent_path()), fs::directory_iterator()), 1);
  // The live connection goes on working.
  ASSERT_TRUE(
      call({{"op", "execute"}, {"db", db("app.db")}, {"sql", "INSERT INTO nota VALUES ('tres')"}})
          .ok);
  EXPECT_EQ(
      text_of(call(
          {{"op", "select"}, {"db", db("app.db")}, {"sql", "SELECT count(*) AS n FROM nota"}})),
      R"([{"n":3}])");
}

TEST_F(DatabaseCopy, CopiesADatabaseThatIsNotOpenWithoutCreatingAMissingOne) {
  ASSERT_TRUE(call({{"op", "close"}, {"db", db("app.db")}}).ok);
  EXPECT_EQ(lock_holder(live_), 0);
  ASSERT_EQ(copy_to(dir_ / "closed.db"), "null");
  EXPECT_EQ(shell(dir_ / "closed.db", "SELECT group_concat(texto) FROM nota"), "uno,dos\n");
  // Nothing stays open on it after the copy.
  EXPECT_EQ(lock_holder(live_), 0);
  EXPECT_FALSE(fs::exists(dir_ / "app.db-wal"));

  std::string missing =
      text_of(call({{"op", "copy"}, {"db", db("missing.db")}, {"dst", (dir_ / "m.db").string()}}));
  EXPECT_EQ(missing.rfind("error: no se pudo copiar la base de datos: ", 0), 0u) << missing;
  EXPECT_FALSE(fs::exists(dir_ / "missing.db"));
  EXPECT_FALSE(fs::exists(dir_ / "m.db"));
}

TEST_F(DatabaseCopy, RefusesTargetsItMayNotWrite) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"relative/copy.db", "error: falta la ruta absoluta de la copia \"dst\""},
      {(dir_ / "app.db").string(),
       "error: no se pudo copiar la base de datos: la base de datos está abierta en el programa; "
       "solo se copia a través de SQLite: " +
           (dir_ / "app.db").string()},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(copy_to(target), expected) << target;
  std::string outside = copy_to("/copy-outside-the-granted-folders.db");
  EXPECT_EQ(outside.rfind("error: ", 0), 0u) << outside;
  EXPECT_FALSE(fs::exists("/copy-outside-the-granted-folders.db"));
  expect_live_file_intact("after the refusals");
}

TEST_F(DatabaseCopy, ACopyMadeWhileAnotherConnectionWritesIsConsistent) {
  // A second connection (as another program would) keeps committing rows while the copy runs.
  std::atomic<bool> stop{false};
  std::atomic<int> committed{0};
  std::thread writer([&] {
    sqlite3* other = nullptr;
    sqlite3_open(live_.c_str(), &other);
    sqlite3_busy_timeout(other, 5000);
    sqlite3_exec(other, "CREATE TABLE IF NOT EXISTS carga (n INTEGER, relleno BLOB)", nullptr,
                 nullptr, nullptr);
    for (int i = 0; !stop && i < 100000; ++i) {
      std::string sql = "INSERT INTO carga VALUES (" + std::to_string(i) + ", randomblob(2000))";
      if (sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        committed = i + 1;
    }
    sqlite3_close(other);
  });
  while (committed < 200) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int before = committed;
  std::string answered = copy_to(dir_ / "during.db");
  stop = true;
  writer.join();
  ASSERT_EQ(answered, "null");
  EXPECT_EQ(shell(dir_ / "during.db", "PRAGMA integrity_check"), "ok\n");
  // Every row committed before the copy began, in order, and nothing torn.
  std::string counted = shell(
      dir_ / "during.db", "SELECT count(*) = max(n) + 1 FROM carga; SELECT count(*) FROM carga");
  EXPECT_EQ(counted.substr(0, 2), "1\n") << counted;
  EXPECT_GE(std::stoi(counted.substr(2)), before);
}

TEST_F(DatabaseCopy, PlainFileOperationsRefuseTheLiveFileAndItsSideFiles) {
  const std::string refusal =
      "la base de datos está abierta en el programa; solo se copia a través de SQLite: ";
  Settings settings;
  settings.app_data_dir = dir_.string();
  fs::create_directories(dir_ / "link");
  fs::create_symlink(live_, dir_ / "link" / "app.db");
  const std::string live = live_.string();
  const std::string wal = live + "-wal";
  const std::string link = (dir_ / "link" / "app.db").string();
  const std::string other = (dir_ / "other.txt").string();
  write_file(other, "x");
  // A second open database, in a folder of its own.
  const std::string sub = (dir_ / "sub").string();
  fs::create_directories(sub);
  ASSERT_TRUE(
      call({{"op", "execute"}, {"db", db("sub/inner.db")}, {"sql", "CREATE TABLE x (y)"}}).ok);

  struct Case {
    const char* what;
    std::function<Outcome()> run;
  };
  auto command = [](const char* name, json args) {
    return [=] { return call_command(name, args); };
  };
  auto bridge = [&](json op) {
    return [=, &settings, this] { return fs_bridge::run(op, settings, *grants_); };
  };
  const std::vector<Case> cases = {
      {"copy_file from it", command("copy_file", {{"src", live}, {"dst", other}})},
      {"copy_file over it", command("copy_file", {{"src", other}, {"dst", live}})},
      {"copy_file through a link", command("copy_file", {{"src", link}, {"dst", other}})},
      {"read_file_bytes", command("read_file_bytes", {{"path", live}})},
      {"read_file_bytes of its log", command("read_file_bytes", {{"path", wal}})},
      {"write_file_text", command("write_file_text", {{"path", wal}, {"content", "x"}})},
      {"delete_file of its log", command("delete_file", {{"path", wal}})},
      {"rename_file", command("rename_file", {{"from", live}, {"to", other}})},
      {"zip_files",
       command("zip_files", {{"sources", json::array({{{"src", live}, {"name", "app.db"}}})},
                             {"dst", (dir_ / "out.zip").string()}})},
      {"bridge read_file", bridge({{"op", "read_file"}, {"path", live}})},
      {"bridge read_text_file", bridge({{"op", "read_text_file"}, {"path", link}})},
      {"bridge copy_file", bridge({{"op", "copy_file"}, {"from", live}, {"to", other}})},
      {"bridge write_file",
       bridge({{"op", "write_file"}, {"path", live + "-shm"}, {"data", "eA=="}})},
      {"bridge truncate", bridge({{"op", "truncate"}, {"path", live}})},
      {"bridge remove of a folder holding one",
       bridge({{"op", "remove"}, {"path", sub}, {"recursive", true}})},
      {"bridge rename of a folder holding one",
       bridge({{"op", "rename"}, {"from", sub}, {"to", sub + "-moved"}})},
  };
  for (const Case& c : cases) {
    Outcome outcome = c.run();
    EXPECT_FALSE(outcome.ok) << c.what;
    EXPECT_NE(outcome.error.find(refusal), std::string::npos) << c.what << ": " << outcome.error;
    EXPECT_TRUE(fs::exists(live_)) << c.what;
    EXPECT_TRUE(fs::exists(dir_ / "sub" / "inner.db")) << c.what;
    expect_live_file_intact(c.what);
  }
  // Other files, and existence tests and information of the live file, go on as before.
  EXPECT_TRUE(call_command("read_file_bytes", {{"path", other}}).ok);
  EXPECT_EQ(text_of(call_command("file_exists", {{"path", live}})), "true");
  EXPECT_TRUE(fs_bridge::run({{"op", "stat"}, {"path", live}}, settings, *grants_).ok);

  // Once the connection is closed the file is an ordinary file again.
  ASSERT_TRUE(call({{"op", "close"}, {"db", db("app.db")}}).ok);
  EXPECT_TRUE(call_command("copy_file", {{"src", live}, {"dst", other}}).ok);
}

}  // namespace
}  // namespace kir::testing
