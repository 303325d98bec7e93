// The key-value store bridge on real files in a temporary application data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "bridges/bridges.hpp"
#include "core/settings.hpp"

namespace fs = std::filesystem;
using kir::json;
using kir::Outcome;

namespace {

// Drives the key-value store bridge with JSON operations and checks both its answers and the bytes
// of the files it leaves. send() posts an operation and returns a future, call() waits for it, and
// ok() and error() also check which way it ended. write_file() and file_text() go around the
// bridge, to plant a file or to see what reached the disk. SetUp gives every test an empty data
// folder and a new bridge; tests that need a restart replace bridge_ on the same folder.
class StoreBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kir-store-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own buffer, and the
    // pattern holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The data folder sits one level below the root, so that a file written outside it by a "../"
    // name would land where a test can see it.
    data_ = root_ / "data";
    fs::create_directories(data_);
    settings_.app_data_dir = data_.string();
    bridge_ = kir::make_store_bridge(settings_);
  }
  void TearDown() override {
    // The bridge goes first, so that its folder is not deleted while it still exists.
    bridge_.reset();
    fs::remove_all(root_);
  }

  // Sends one operation and waits for its answer.
  Outcome call(json operation) { return send(std::move(operation)).get(); }

  // Sends without waiting, so that several operations can be in flight at once.
  std::future<Outcome> send(json operation) {
    // A promise cannot be copied, so the callback holds it through a shared pointer, which also
    // keeps it alive after send() has returned.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    bridge_->handle(operation, [promise](Outcome o) { promise->set_value(std::move(o)); });
    return future;
  }

  // Expects success and returns the value. The check is not fatal: after a failure the test goes
  // on with whatever value the outcome holds.
  json ok(json operation) {
    Outcome o = call(operation);
    EXPECT_TRUE(o.ok) << operation.dump() << " -> " << o.error;
    return json(o.value);
  }

  // Expects a refusal and returns its text, so a caller can search it or compare it with another
  // refusal.
  std::string error(json operation) {
    Outcome o = call(operation);
    EXPECT_FALSE(o.ok) << operation.dump() << " answered " << o.value.dump();
    return o.error;
  }

  // Reads the bytes unchanged. A missing file gives "" just as an empty one does, so tests that
  // care about the difference ask fs::exists.
  std::string file_text(const std::string& name) {
    std::ifstream in(data_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void write_file(const std::string& name, const std::string& text) {
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the next operation is sent.
    std::ofstream(data_ / name, std::ios::binary) << text;
  }

  fs::path root_, data_;
  kir::Settings settings_;
  std::unique_ptr<kir::Bridge> bridge_;
};

TEST_F(StoreBridgeTest, WritesTheFileWithTwoSpaceIndentationAfterEveryChange) {
  // A store without a file loads as an empty one: the answer is a success holding null.
  EXPECT_EQ(ok({{"op", "load"}, {"name", "config.json"}}), nullptr);
  EXPECT_FALSE(fs::exists(data_ / "config.json"));  // loading alone writes nothing

  ok({{"op", "set"}, {"name", "config.json"}, {"key", "language"}, {"value", "es"}});
  EXPECT_EQ(file_text("config.json"), "{\n  \"language\": \"es\"\n}");

  ok({{"op", "set"},
      {"name", "config.json"},
      {"key", "theme"},
      {"value", {{"mode", "dark"}, {"tags", {1, 2}}}}});
  EXPECT_EQ(file_text("config.json"),
            "{\n  \"language\": \"es\",\n  \"theme\": {\n    \"mode\": \"dark\",\n    \"tags\": [\n"
            "      1,\n      2\n    ]\n  }\n}");

  // The answer tells whether the key was there, so the same deletion gives true and then false.
  EXPECT_EQ(ok({{"op", "delete"}, {"name", "config.json"}, {"key", "language"}}), true);
  EXPECT_EQ(ok({{"op", "delete"}, {"name", "config.json"}, {"key", "language"}}), false);
  EXPECT_EQ(json::parse(file_text("config.json")),
            json({{"theme", {{"mode", "dark"}, {"tags", {1, 2}}}}}));

  ok({{"op", "clear"}, {"name", "config.json"}});
  // Clearing keeps the file and leaves an empty object in it.
  EXPECT_EQ(file_text("config.json"), "{}");
}

// The keys b, a, c are out of alphabetical order on purpose: a store that sorted them would fail
// here. The key set later, d, must come last.
TEST_F(StoreBridgeTest, AnswersReadsInTheOrderOfTheFileAndOfInsertion) {
  write_file("config.json", R"({"b": 1, "a": null, "c": [true]})");
  // The first operation on a store reads its file, without an explicit load.
  EXPECT_EQ(ok({{"op", "get"}, {"name", "config.json"}, {"key", "b"}}), 1);
  ok({{"op", "set"}, {"name", "config.json"}, {"key", "d"}, {"value", "x"}});

  struct Case {
    const char* op;
    json expected;
  };
  // The entries need explicit json::array calls, because a braced list of pairs that each start
  // with a string becomes an object: {{"b", 1}, {"a", nullptr}} would mean {"b":1,"a":null}.
  const Case cases[] = {
      {"keys", {"b", "a", "c", "d"}},
      {"values", {1, nullptr, {true}, "x"}},
      {"entries", json::array({json::array({"b", 1}), json::array({"a", nullptr}),
                               json::array({"c", {true}}), json::array({"d", "x"})})},
      {"length", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ok({{"op", c.op}, {"name", "config.json"}}), c.expected) << c.op;
  }
  // The key "a" holds null, so "get" answers null for it as it does for the absent "zz"; only
  // "has" tells the two apart.
  EXPECT_EQ(ok({{"op", "has"}, {"name", "config.json"}, {"key", "a"}}), true);
  EXPECT_EQ(ok({{"op", "has"}, {"name", "config.json"}, {"key", "zz"}}), false);
  EXPECT_EQ(ok({{"op", "get"}, {"name", "config.json"}, {"key", "zz"}}), nullptr);
  EXPECT_NE(error({{"op", "get"}, {"name", "config.json"}, {"key", 3}}), "");
}

TEST_F(StoreBridgeTest, RunsOperationsInTheOrderTheyWereSent) {
  std::vector<std::future<Outcome>> answers;
  for (int i = 0; i < 50; ++i) {
    // Nothing is awaited inside this loop, so up to 100 operations can be waiting at once.
    answers.push_back(send({{"op", "set"}, {"name", "config.json"}, {"key", "n"}, {"value", i}}));
    answers.push_back(send({{"op", "get"}, {"name", "config.json"}, {"key", "n"}}));
  }
  // The answer to the i-th "set" is at 2i and that of its "get" at 2i + 1: for i = 3, answers[7]
  // must be 3, neither the 2 before it nor the 4 after it.
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(answers[2 * i].get().ok);
    EXPECT_EQ(answers[2 * i + 1].get().value, i);
  }
  EXPECT_EQ(json::parse(file_text("config.json")), json({{"n", 49}}));
}

TEST_F(StoreBridgeTest, WithoutAutoSaveWritesOnlyOnSaveAndReloadDropsUnsavedValues) {
  // The choice made at loading holds for the later operations on this store, which do not repeat
  // it.
  ok({{"op", "load"}, {"name", "draft.json"}, {"autoSave", false}});
  ok({{"op", "set"}, {"name", "draft.json"}, {"key", "kept"}, {"value", 1}});
  EXPECT_FALSE(fs::exists(data_ / "draft.json"));
  ok({{"op", "save"}, {"name", "draft.json"}});
  EXPECT_EQ(file_text("draft.json"), "{\n  \"kept\": 1\n}");

  // This value exists only in memory, so reading the file again must lose it and keep "kept".
  ok({{"op", "set"}, {"name", "draft.json"}, {"key", "lost"}, {"value", 2}});
  ok({{"op", "reload"}, {"name", "draft.json"}});
  EXPECT_EQ(ok({{"op", "keys"}, {"name", "draft.json"}}), json({"kept"}));
}

TEST_F(StoreBridgeTest, ReloadTakesAFileCopiedOverTheStoreAndNeverWritesTheOldContentsBack) {
  ok({{"op", "set"}, {"name", "config.json"}, {"key", "language"}, {"value", "es"}});
  // Another part of the program puts a restored settings file in place.
  write_file("config.json", R"({"language": "pt", "restored": true})");
  ok({{"op", "reload"}, {"name", "config.json"}});
  EXPECT_EQ(ok({{"op", "get"}, {"name", "config.json"}, {"key", "language"}}), "pt");
  // A change rewrites the whole file, so this one would bring back "es" or drop "restored" if the
  // store still held its old contents.
  ok({{"op", "set"}, {"name", "config.json"}, {"key", "volume"}, {"value", 0.5}});
  EXPECT_EQ(json::parse(file_text("config.json")),
            json({{"language", "pt"}, {"restored", true}, {"volume", 0.5}}));
}

TEST_F(StoreBridgeTest, ReportsAFileThatIsNotAJsonObjectAndLeavesItUntouched) {
  // A cut-off object, an array, an empty file and a bare string. The second and fourth are valid
  // JSON but not objects, and the empty file is refused although a missing one is accepted.
  const std::string broken[] = {"{\"language\": \"es\",", "[1, 2]", "", "\"text\""};
  for (const std::string& text : broken) {
    write_file("config.json", text);
    bridge_ = kir::make_store_bridge(settings_);  // a fresh start of the program
    std::string load_error = error({{"op", "load"}, {"name", "config.json"}});
    EXPECT_NE(load_error.find("config.json"), std::string::npos) << load_error;
    // Changes are refused with the same text, so the file is never replaced.
    EXPECT_EQ(error({{"op", "set"}, {"name", "config.json"}, {"key", "a"}, {"value", 1}}),
              load_error);
    EXPECT_EQ(error({{"op", "clear"}, {"name", "config.json"}}), load_error);
    EXPECT_EQ(error({{"op", "save"}, {"name", "config.json"}}), load_error);
    EXPECT_EQ(error({{"op", "reload"}, {"name", "config.json"}}), load_error);
    EXPECT_EQ(file_text("config.json"), text) << text;
  }
  // Once the file is mended the store works again.
  write_file("config.json", R"({"a": 1})");
  // The bridge that refused the last text answers here without a "reload", so a refusal is not
  // remembered: the next operation reads the file again.
  EXPECT_EQ(ok({{"op", "get"}, {"name", "config.json"}, {"key", "a"}}), 1);
}

// Damaged store files, each as it could be found at start-up: refused with a text naming the
// file, left byte for byte as they were, and the bridge goes on answering.
TEST_F(StoreBridgeTest, RefusesDamagedOversizedAndTooDeepFilesAndLeavesThemUnchanged) {
  struct Case {
    std::string label;
    std::string text;
    std::string expected;  // a part of the refusal
  };
  // 100 balanced brackets: valid JSON, so its depth alone is the reason to refuse it.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  // A double ends near 1.8e308, so 1e999 and 1e400 do not fit in one. The last text is 17 MiB of
  // letters, just past the limit.
  const Case cases[] = {
      {"unterminated object", "{nope", "no es JSON válido"},
      {"array", "[1]", "no contiene un objeto JSON"},
      {"number past a double", R"({"v":1e999})", "no es JSON válido"},
      {"number past a double, deeper", R"({"a":{"b":[-1e400]}})", "no es JSON válido"},
      {"nested past the limit", R"({"v":)" + deep + "}", "anida valores a más de 64 niveles"},
      {"larger than 16 MB", R"({"v":")" + std::string(17 * 1024 * 1024, 'x') + R"("})",
       "pasa de 16 MB"},
  };
  for (const Case& c : cases) {
    write_file("config.json", c.text);
    bridge_ = kir::make_store_bridge(settings_);  // a fresh start of the program
    std::string load_error = error({{"op", "load"}, {"name", "config.json"}});
    EXPECT_NE(load_error.find(c.expected), std::string::npos) << c.label << ": " << load_error;
    EXPECT_NE(load_error.find("no se modifica"), std::string::npos)
        << c.label << ": " << load_error;
    EXPECT_EQ(error({{"op", "set"}, {"name", "config.json"}, {"key", "a"}, {"value", 1}}),
              load_error)
        << c.label;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a failure, and one
    // of them is 17 MiB long.
    EXPECT_TRUE(file_text("config.json") == c.text) << c.label;
    // Another store is not affected.
    ok({{"op", "set"}, {"name", "auth.json"}, {"key", "a"}, {"value", 1}});
  }
  // A store file that is a link to an endless device is refused too, without hanging.
  fs::remove(data_ / "config.json");
  // /dev/zero never reaches an end, so a reader that went on until the end of the file would not
  // return.
  fs::create_symlink("/dev/zero", data_ / "config.json");
  bridge_ = kir::make_store_bridge(settings_);
  EXPECT_NE(error({{"op", "load"}, {"name", "config.json"}}).find("config.json"),
            std::string::npos);
  // The link itself must still be there, not a regular file put in its place.
  EXPECT_TRUE(fs::is_symlink(data_ / "config.json"));
}

TEST_F(StoreBridgeTest, RefusesValuesTooDeepOrTooLargeAndRewritesOnlyOnARealChange) {
  ok({{"op", "set"}, {"name", "config.json"}, {"key", "a"}, {"value", {{"b", {1, 2}}}}});
  const std::string before = file_text("config.json");

  json deep = json::array();
  // Each turn wraps the value in one more array: 80 turns around the empty one make 81 levels,
  // past the 64 allowed.
  for (int i = 0; i < 80; ++i) deep = json::array({deep});
  std::string text = error({{"op", "set"}, {"name", "config.json"}, {"key", "x"}, {"value", deep}});
  EXPECT_NE(text.find("anida más de 64 niveles"), std::string::npos) << text;
  text = error({{"op", "set"},
                {"name", "config.json"},
                {"key", "x"},
                {"value", std::string(17 * 1024 * 1024, 'x')}});
  EXPECT_NE(text.find("pasaría de 16 MB"), std::string::npos) << text;
  // Neither refusal may leave a trace, on disk or in the memory that "has" answers from.
  EXPECT_EQ(file_text("config.json"), before);
  EXPECT_EQ(ok({{"op", "has"}, {"name", "config.json"}, {"key", "x"}}), false);

  // Setting the value already held leaves the file alone (every write replaces the file, and
  // with it its inode).
  struct stat first {};
  ASSERT_EQ(::stat((data_ / "config.json").c_str(), &first), 0);
  ok({{"op", "set"}, {"name", "config.json"}, {"key", "a"}, {"value", {{"b", {1, 2}}}}});
  struct stat second {};
  ASSERT_EQ(::stat((data_ / "config.json").c_str(), &second), 0);
  EXPECT_EQ(first.st_ino, second.st_ino);

  // A burst of changes sent together is answered in order and ends in the file as a whole.
  std::vector<std::future<Outcome>> answers;
  // The keys go round k0 to k6, so each one's last value comes from the final seven turns: 196 = 7
  // * 28 gives k0 its 196, and 195 is the last for k6.
  for (int i = 0; i < 200; ++i) {
    answers.push_back(send({{"op", "set"},
                            {"name", "config.json"},
                            {"key", "k" + std::to_string(i % 7)},
                            {"value", i}}));
  }
  answers.push_back(send({{"op", "delete"}, {"name", "config.json"}, {"key", "a"}}));
  answers.push_back(send({{"op", "get"}, {"name", "config.json"}, {"key", "k6"}}));
  // Stops before the last future, because get() may be called only once on each and the next line
  // needs that answer's value.
  for (size_t i = 0; i + 1 < answers.size(); ++i) EXPECT_TRUE(answers[i].get().ok) << i;
  EXPECT_EQ(answers.back().get().value, 195);
  json stored = json::parse(file_text("config.json"));
  // The seven k keys alone: "a" was deleted after the burst.
  EXPECT_EQ(stored.size(), 7u);
  EXPECT_FALSE(stored.contains("a"));
  EXPECT_EQ(stored["k0"], 196);
  EXPECT_EQ(file_text("config.json"), stored.dump(2));
}

TEST_F(StoreBridgeTest, RefusesNamesThatAreNotPlainFileNames) {
  // The length given for "a\0b" keeps the NUL and the letter after it; a plain literal would end
  // at "a". The 7 is a name of the wrong type, and null stands for an operation without a name.
  const json names[] = {"",
                        "../config.json",
                        "sub/config.json",
                        "..\\config.json",
                        "..",
                        ".",
                        "/etc/passwd",
                        std::string("a\0b", 3),
                        7,
                        nullptr};
  for (const json& name : names) {
    json operation = {{"op", "set"}, {"key", "a"}, {"value", 1}};
    if (!name.is_null()) operation["name"] = name;
    EXPECT_NE(error(operation), "") << name.dump();
  }
  EXPECT_TRUE(fs::is_empty(data_));
  // The root must hold the data folder and nothing else; a file made through "../config.json"
  // would be a second entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(StoreBridgeTest, WritesOwnerOnlyFilesAndLeavesNoTemporaryFiles) {
  write_file("auth.json", R"({"appToken": "old"})");
  // Starts readable by everyone, so the 0600 expected below has to come from the write and not
  // from the old file.
  fs::permissions(data_ / "auth.json", fs::perms(0644));
  ok({{"op", "set"}, {"name", "auth.json"}, {"key", "appToken"}, {"value", "secret"}});
  struct stat info;
  ASSERT_EQ(::stat((data_ / "auth.json").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data_)) {
    names.push_back(entry.path().filename());
  }
  // A temporary file left beside the store would appear in this list.
  EXPECT_EQ(names, std::vector<std::string>{"auth.json"});
}

TEST_F(StoreBridgeTest, KeepsStoresApartAndUndoesAChangeThatCouldNotBeWritten) {
  ok({{"op", "set"}, {"name", "config.json"}, {"key", "a"}, {"value", 1}});
  ok({{"op", "set"}, {"name", "auth.json"}, {"key", "a"}, {"value", 2}});
  // Both stores use the key "a", so a shared table would answer 2 here.
  EXPECT_EQ(ok({{"op", "get"}, {"name", "config.json"}, {"key", "a"}}), 1);

  // The data folder turns into a file: writing must fail, and the store must not pretend.
  fs::remove_all(data_);
  // With a regular file where the folder was, no path below it can be opened, not even by root,
  // whom a change of permissions would not stop.
  std::ofstream(data_.string()) << "not a folder";
  std::string text = error({{"op", "set"}, {"name", "config.json"}, {"key", "b"}, {"value", 3}});
  EXPECT_NE(text.find("config.json"), std::string::npos) << text;
  EXPECT_NE(text.find("(os error "), std::string::npos) << text;
  // The value was refused, so the store's memory must not keep it either.
  EXPECT_EQ(ok({{"op", "has"}, {"name", "config.json"}, {"key", "b"}}), false);
}

// The end of the program while a request waits for the queue behind one that is being answered:
// both are answered and the bridge stops. The first answer is held until the shutdown has begun
// (the pause only orders the steps), so that the waiting request's turn comes during it.
TEST_F(StoreBridgeTest, StopsAfterAnsweringWhatWaitsWhenTheProgramEnds) {
  // These promises fix the order: the first answer's callback signals that it is running, then
  // waits until the test lets it go on.
  std::promise<void> answering, go_on;
  std::shared_future<void> may_go_on = go_on.get_future().share();
  std::promise<Outcome> first;
  auto first_answer = first.get_future();
  // The callback blocks until go_on is set further down, so this works only because handle()
  // returns without waiting for it.
  bridge_->handle({{"op", "set"}, {"name", "config.json"}, {"key", "a"}, {"value", 1}},
                  [&, may_go_on](Outcome o) {
                    answering.set_value();
                    may_go_on.wait();
                    first.set_value(std::move(o));
                  });
  // From here the first callback is known to be running, so the next request has to queue behind
  // it.
  answering.get_future().wait();
  auto second = send({{"op", "get"}, {"name", "config.json"}, {"key", "a"}});

  std::promise<void> stopped;
  auto stopped_future = stopped.get_future();
  // Shutdown runs on a thread of its own because it may wait for the held callback, which only
  // this thread can release.
  std::thread stopper([&] {
    bridge_->shutdown();
    stopped.set_value();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  go_on.set_value();
  // The time limit turns a deadlock into a reported failure; a plain join would hang the whole
  // test run.
  if (stopped_future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the store bridge never stopped";
    std::_Exit(1);  // its threads wait on each other for ever
  }
  stopper.join();
  EXPECT_TRUE(first_answer.get().ok);
  Outcome got = second.get();
  ASSERT_TRUE(got.ok) << got.error;
  // The waiting "get" was really carried out during the shutdown: it sees the 1 stored by the
  // request before it.
  EXPECT_EQ(json(got.value), 1);
  // A request made after the shutdown is still answered, with a refusal, so its caller is not left
  // waiting.
  EXPECT_FALSE(call({{"op", "get"}, {"name", "config.json"}, {"key", "a"}}).ok);
}

}  // namespace
