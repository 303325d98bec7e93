// The check of the page's channel messages, as a pure function on crafted texts (their size, the
// number of values, nesting, the time their parsing takes), and the headless host fed the corpus
// of messages that once ended it (tests/fuzz/corpus), messages past the limits, and requests that
// memory cannot hold: each is answered and the host goes on.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <new>
#include <sstream>

#include "core/json_parse.hpp"
#include "core/settings.hpp"
#include "ipc/host.hpp"
#include "ipc/message.hpp"
#include "ipc/page.hpp"
#ifndef _WIN32
#include "headless_process.hpp"
#endif

namespace fs = std::filesystem;
using kir::CheckedMessage;
using kir::Envelope;
using kir::json;

namespace {

std::string nested(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(MessageCheck, RefusesBadEnvelopesAndDeepNestingAndMendsLoneSurrogates) {
  struct Case {
    std::string label;
    Envelope envelope;
    std::string text;
    bool ok;
    std::string payload;  // the payload as JSON when accepted
    json id = nullptr;    // headless: the id kept for the answer
  };
  const Case cases[] = {
      {"window message", Envelope::window, R"({"nonce":"n","channel":"app","payload":{"op":"x"}})",
       true, R"({"op":"x"})"},
      {"nonce 1", Envelope::window, R"({"nonce":1,"channel":"app","payload":{}})", false, ""},
      {"nonce missing", Envelope::window, R"({"channel":"app","payload":{}})", false, ""},
      {"channel 7", Envelope::window, R"({"nonce":"n","channel":7,"payload":{}})", false, ""},
      {"channel 7, headless", Envelope::headless, R"({"id":4,"channel":7,"payload":{}})", false, "",
       4},
      {"missing payload", Envelope::window, R"({"nonce":"n","channel":"app"})", false, ""},
      {"null payload is present", Envelope::headless, R"({"id":1,"channel":"app","payload":null})",
       true, "null", 1},
      {"depth 256 in the payload", Envelope::window,
       R"({"nonce":"n","channel":"a","payload":)" + nested(256) + "}", true, nested(256)},
      {"depth 257", Envelope::headless, R"({"id":5,"channel":"a","payload":)" + nested(257) + "}",
       false, "", 5},
      {"depth 300", Envelope::window,
       R"({"nonce":"n","channel":"a","payload":)" + nested(300) + "}", false, ""},
      {"depth 50,000", Envelope::headless,
       R"({"id":"x","channel":"a","payload":)" + nested(50000) + "}", false, "", "x"},
      {"depth 50,000 of objects", Envelope::window,
       R"({"nonce":"n","channel":"a","payload":)" +
           [] {
             std::string text;
             for (int i = 0; i < 50000; ++i) text += R"({"a":)";
             return text + "1" + std::string(50000, '}');
           }() +
           "}",
       false, ""},
      {"a lone high surrogate", Envelope::window,
       R"({"nonce":"n","channel":"a","payload":"x\ud800y"})", true, "\"x\xEF\xBF\xBDy\""},
      {"a lone low surrogate at the end", Envelope::window,
       R"({"nonce":"n","channel":"a","payload":["\udc00"]})", true, "[\"\xEF\xBF\xBD\"]"},
      {"a high surrogate before a plain escape", Envelope::window,
       R"({"nonce":"n","channel":"a","payload":"\uD83D\u0041"})", true,
       "\"\xEF\xBF\xBD"
       "A\""},
      {"a pair stays", Envelope::window, R"({"nonce":"n","channel":"a","payload":"\ud83d\ude00"})",
       true, "\"\xF0\x9F\x98\x80\""},
      {"an escaped backslash before u is text", Envelope::window,
       R"({"nonce":"n","channel":"a","payload":"\\ud800"})", true, R"("\\ud800")"},
      {"a surrogate in a key", Envelope::window,
       R"({"nonce":"n","channel":"a","payload":{"\udfff":1}})", true, "{\"\xEF\xBF\xBD\":1}"},
      {"not JSON", Envelope::headless, R"({"id":1,"channel":)", false, ""},
      {"not an object", Envelope::headless, "[1,2]", false, ""},
      {"a number past a double", Envelope::headless, R"({"id":2,"channel":"a","payload":1e999})",
       false, ""},
      {"invalid UTF-8", Envelope::headless, "{\"id\":3,\"channel\":\"a\",\"payload\":\"\xff\"}",
       false, ""},
      {"empty text", Envelope::window, "", false, ""},
  };
  for (const Case& c : cases) {
    CheckedMessage message = kir::check_message(c.text, c.envelope);
    EXPECT_EQ(message.ok, c.ok) << c.label << ": " << message.reason;
    if (c.ok && message.ok) {
      EXPECT_EQ(message.payload.dump(), c.payload) << c.label;
      EXPECT_FALSE(message.channel.empty()) << c.label;
      if (c.envelope == Envelope::window) {
        EXPECT_EQ(message.nonce, "n") << c.label;
      }
    }
    if (!c.ok) {
      EXPECT_FALSE(message.reason.empty()) << c.label;
      EXPECT_TRUE(message.payload.is_null()) << c.label;
    }
    if (c.envelope == Envelope::headless) {
      EXPECT_EQ(message.id, c.id) << c.label;
    }
  }
}

TEST(MessageCheck, MeasuresNestingWithoutRecursion) {
  json deep = json::array();
  for (int i = 0; i < 100000; ++i) deep = json::array({std::move(deep)});
  EXPECT_TRUE(kir::nested_deeper_than(deep, 256));
  json flat = {{"a", {1, 2, {{"b", json::array()}}}}};
  EXPECT_FALSE(kir::nested_deeper_than(flat, 4));
  EXPECT_TRUE(kir::nested_deeper_than(flat, 3));
  EXPECT_FALSE(kir::nested_deeper_than(json(5), 0));
  // Taken apart level by level: the value's own destructor would recurse as deep as it is.
  while (deep.is_array() && !deep.empty()) {
    json inner = std::move(deep[0]);
    deep = std::move(inner);
  }
}

// A message whose payload is an array of `count` zeros, with the id after the payload when
// `id_last`: it holds count + 7 values (the envelope, its three keys, their three values).
std::string zeros_message(size_t count, const std::string& id, bool id_last = false) {
  std::string zeros;
  zeros.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) zeros += i == 0 ? "0" : ",0";
  if (id_last) return R"({"channel":"a","payload":[)" + zeros + R"(],"id":)" + id + "}";
  return R"({"id":)" + id + R"(,"channel":"a","payload":[)" + zeros + "]}";
}

TEST(MessageCheck, RefusesMoreValuesThanAnyRequestHoldsBeforeParsingAndKeepsItsId) {
  const size_t most = kir::kMaxMessageValues - 7;
  CheckedMessage largest = kir::check_message(zeros_message(most, "9"), Envelope::headless);
  ASSERT_TRUE(largest.ok) << largest.reason;
  EXPECT_EQ(largest.payload.size(), most);
  EXPECT_EQ(largest.id, 9);

  CheckedMessage one_more = kir::check_message(zeros_message(most + 1, "10"), Envelope::headless);
  EXPECT_FALSE(one_more.ok);
  EXPECT_NE(one_more.reason.find("valores"), std::string::npos) << one_more.reason;
  EXPECT_EQ(one_more.id, 10);
  EXPECT_TRUE(one_more.payload.is_null());

  // Found after the payload, and an id of any kind.
  CheckedMessage late = kir::check_message(zeros_message(most + 50, R"({"n":[1,"a,b:c"]})", true),
                                           Envelope::headless);
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.id, json::parse(R"({"n":[1,"a,b:c"]})"));

  // Commas, colons and brackets inside texts are no values.
  std::string text(kir::kMaxMessageValues + 10, ',');
  CheckedMessage in_a_text = kir::check_message(
      R"({"id":11,"channel":"a","payload":")" + text + R"("})", Envelope::headless);
  ASSERT_TRUE(in_a_text.ok) << in_a_text.reason;
  EXPECT_EQ(in_a_text.payload.get_ref<const std::string&>().size(), text.size());
}

TEST(MessageCheck, ReadsTheIdOfAMessageWithoutParsingIt) {
  struct Case {
    std::string text;
    json id;
  };
  const Case cases[] = {
      {R"({"id":1,"channel":"a"})", 1},
      {R"( { "channel" : "a" , "id" : "x\"y" } )", "x\"y"},
      {R"({"payload":{"id":1},"id":2})", 2},
      {R"({"a":"\"id\":3","id":4})", 4},
      {R"({"x":"id","y":5})", nullptr},
      {R"({"id":[1,{"b":2}],"x":1})", json::parse(R"([1,{"b":2}])")},
      {R"([{"id":1}])", nullptr},
      {R"({"id":)", nullptr},
      {R"({"id":7,"channel":"a","payload":"unfinished)", 7},
      {R"({"id":tru,"x":1})", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kir::message_id(c.text), c.id) << c.text;
  }
  CheckedMessage refused = kir::refuse_too_long(R"({"id":12,"channel":"a","payload":"abc)");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.id, 12);
  EXPECT_NE(refused.reason.find("512 MiB"), std::string::npos) << refused.reason;
}

#ifndef _WIN32  // pages mapped without memory behind them
// A text past the limit reaches the window's check as a view of what the engine posted: it is
// refused without being copied or parsed, and answered to its request.
TEST(MessageCheck, TheWindowRefusesATextLongerThanAMessageUnread) {
  const size_t size = kir::kMaxMessageBytes + 1;
  // Pages never written read as zeros and take no memory.
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* bytes = static_cast<char*>(mapped);
  const std::string head = R"({"nonce":"n","id":7,"channel":"app","payload":")";
  std::copy(head.begin(), head.end(), bytes);
  auto read = kir::page::read_message(kir::page::kStartUrl, std::string_view(bytes, size), "n");
  auto* refused = std::get_if<kir::page::Refused>(&read);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->id, 7);
  EXPECT_NE(refused->log_line.find("512 MiB"), std::string::npos) << refused->log_line;
  ::munmap(mapped, size);

  auto accepted = kir::page::read_message(
      kir::page::kStartUrl, R"({"nonce":"n","id":8,"channel":"app","payload":{}})", "n");
  ASSERT_NE(std::get_if<kir::page::Request>(&accepted), nullptr);
}
#endif

// Many members in one object and many objects in one array are read in time proportional to the
// text, and a repeated key keeps its first place and takes its last value, as the JSON reader's
// own builder does.
TEST(MessageCheck, ParsesWideObjectsAndLongArraysInLinearTime) {
  std::string wide = "{";
  for (int i = 0; i < 300000; ++i) {
    if (i) wide += ',';
    wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  wide += ",\"k5\":\"again\"}";
  std::string objects = "[";
  for (int i = 0; i < 1000000; ++i) {
    if (i) objects += ',';
    objects += R"({"a":1,"b":[2]})";
  }
  objects += "]";

  // A reader that is quadratic in either takes many minutes here and runs into the test's time-out.
  kir::JsonParse wide_parsed = kir::parse_json_bounded(wide);
  kir::JsonParse objects_parsed = kir::parse_json_bounded(objects);
  ASSERT_EQ(wide_parsed.problem, kir::JsonParse::Problem::none);
  ASSERT_EQ(objects_parsed.problem, kir::JsonParse::Problem::none);
  EXPECT_EQ(wide_parsed.value.size(), 300000u);
  EXPECT_EQ(wide_parsed.value["k5"], "again");
  EXPECT_EQ(wide_parsed.value.begin().key(), "k0");
  EXPECT_EQ(std::next(wide_parsed.value.begin(), 5).key(), "k5");
  EXPECT_EQ(objects_parsed.value.size(), 1000000u);
  EXPECT_EQ(objects_parsed.value.back(), json::parse(R"({"a":1,"b":[2]})"));

  // Repeated keys, in objects walked and in objects with their members indexed.
  for (int members : {3, 40}) {
    std::string text = "{";
    for (int i = 0; i < members; ++i)
      text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += R"("m1":"x","m0":{"m0":1,"m0":2},"m1":"y"})";
    kir::JsonParse parsed = kir::parse_json_bounded(text);
    ASSERT_EQ(parsed.problem, kir::JsonParse::Problem::none) << text;
    EXPECT_EQ(parsed.value.dump(), json::parse(text).dump()) << members;
  }
}

#ifndef _WIN32  // the headless host is a program of this system
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string out = text.str();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Every message of the corpus is answered with one line, most with "mensaje rechazado" or a
// bridge's own error, and the host still answers after the last one.
TEST(MessageCheck, TheHeadlessHostAnswersEveryMessageOfTheCorpusAndGoesOn) {
  std::string pattern = (fs::temp_directory_path() / "kir-corpus-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(KIR_SOURCE_DIR) / "tests/fuzz/corpus")) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  {
    kir_test::HeadlessProcess host({KIR_HEADLESS_PATH, "--data-dir", (root / "data").string(),
                                    "--cache-dir", (root / "cache").string()},
                                   {});
    for (const fs::path& file : files) {
      std::string answer = host.send_line(read_text(file), std::chrono::seconds(20));
      ASSERT_FALSE(answer.empty()) << file.filename() << ": no answer, the host ended";
      json parsed = json::parse(answer, nullptr, false);
      ASSERT_TRUE(parsed.is_object()) << file.filename() << ": " << answer;
      EXPECT_TRUE(parsed.contains("err") || parsed.contains("ok")) << answer;
    }
    std::string last = host.send_line(R"({"id":"last","channel":"app","payload":{"op":"config"}})");
    ASSERT_FALSE(last.empty()) << "the host ended";
    EXPECT_TRUE(json::parse(last).contains("ok")) << last;
  }
  // Nothing of the corpus leaked out of the data folder.
  EXPECT_FALSE(fs::exists(root.parent_path() / "x.db"));
  fs::remove_all(root);
}

// Refusals answer "mensaje rechazado" with the id of the request when it could be read.
TEST(MessageCheck, TheHeadlessHostAnswersRefusalsToTheirRequest) {
  std::string pattern = (fs::temp_directory_path() / "kir-refusal-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  {
    kir_test::HeadlessProcess host({KIR_HEADLESS_PATH, "--data-dir", (root / "data").string()}, {});
    EXPECT_EQ(host.send_line(R"({"id":3,"channel":7,"payload":{}})"),
              R"({"id":3,"err":"mensaje rechazado"})");
    EXPECT_EQ(host.send_line(R"({"id":4,"channel":"a","payload":)" + nested(400) + "}"),
              R"({"id":4,"err":"mensaje rechazado"})");
    EXPECT_EQ(host.send_line("nada"), R"({"id":null,"err":"mensaje rechazado"})");
    EXPECT_EQ(host.send_line(R"({"id":5,"channel":"script","payload":[]})"),
              R"({"id":5,"err":"unknown script operation "})");
    // The text with a lone surrogate is kept, with U+FFFD in its place.
    EXPECT_EQ(
        host.send_line(
            R"({"id":6,"channel":"store","payload":{"op":"set","name":"c.json","key":"k","value":"a\udc01"}})"),
        R"({"id":6,"ok":null})");
    EXPECT_EQ(host.send_line(
                  R"({"id":7,"channel":"store","payload":{"op":"get","name":"c.json","key":"k"}})"),
              "{\"id\":7,\"ok\":\"a\xEF\xBF\xBD\"}");
  }
  fs::remove_all(root);
}

// A line longer than the channel's limit is read to its end without being kept and answered to
// its request; so is a message of more values than the limit, before it is parsed.
TEST(MessageCheck, TheHeadlessHostRefusesMessagesPastItsLimitsAndGoesOn) {
  std::string pattern = (fs::temp_directory_path() / "kir-limits-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  {
    kir_test::HeadlessProcess host({KIR_HEADLESS_PATH, "--data-dir", (root / "data").string()}, {});
    ASSERT_TRUE(host.write_text(R"({"id":12,"channel":"app","payload":")"));
    const std::string piece(size_t(1) << 20, 'a');
    for (size_t sent = 0; sent <= kir::kMaxMessageBytes; sent += piece.size()) {
      ASSERT_TRUE(host.write_text(piece));
    }
    ASSERT_TRUE(host.write_text("\"}\n"));
    EXPECT_EQ(host.read_line(std::chrono::seconds(60)), R"({"id":12,"err":"mensaje rechazado"})");

    // 50 million zeros: 100 MB of text that would take gigabytes parsed.
    EXPECT_EQ(host.send_line(zeros_message(50'000'000, "13"), std::chrono::seconds(60)),
              R"({"id":13,"err":"mensaje rechazado"})");

    std::string last = host.send_line(R"({"id":14,"channel":"app","payload":{"op":"config"}})");
    ASSERT_FALSE(last.empty()) << "the host ended";
    EXPECT_EQ(json::parse(last)["id"], 14);
    EXPECT_TRUE(json::parse(last).contains("ok")) << last;
  }
  fs::remove_all(root);
}

// With little memory, a request that memory cannot hold, read or carry out is answered once, to
// its id, and the host goes on: no allocation that fails ends it.
TEST(MessageCheck, TheHeadlessHostAnswersEveryRequestWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves its shadow memory and ends the process when an "
                  "allocation fails, so no limit of the address space can be set for the host";
#endif
  std::signal(SIGPIPE, SIG_IGN);  // a host that ended fails the test instead of ending it
  std::string pattern = (fs::temp_directory_path() / "kir-memory-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  {
    kir_test::HeadlessProcess host({KIR_HEADLESS_PATH, "--data-dir", (root / "data").string()}, {},
                                   rlim_t(512) << 20);
    std::string first = host.send_line(R"({"id":1,"channel":"app","payload":{"op":"config"}})");
    ASSERT_FALSE(first.empty()) << "the host did not start within 512 MiB";
    int id = 1;
    int refused = 0;
    auto send = [&](const std::string& channel, const std::string& before, size_t bytes,
                    const std::string& after) {
      ++id;
      std::string text = R"({"id":)" + std::to_string(id) + R"(,"channel":")" + channel +
                         R"(","payload":)" + before;
      text.append(bytes, 'z');
      text += after;
      std::string answer = host.send_line(text, std::chrono::seconds(120));
      ASSERT_FALSE(answer.empty()) << "no answer to " << id << ": the host ended";
      json parsed = json::parse(answer, nullptr, false);
      ASSERT_TRUE(parsed.is_object()) << answer.substr(0, 200);
      EXPECT_EQ(parsed["id"], id) << answer.substr(0, 200);
      EXPECT_TRUE(parsed.contains("ok") || parsed.contains("err")) << answer.substr(0, 200);
      if (parsed.contains("err")) ++refused;
    };
    const size_t mib = size_t(1) << 20;
    for (size_t size : {16 * mib, 64 * mib, 200 * mib}) {
      // A command's arguments.
      send("invoke", R"({"cmd":"no_such_command","args":{"text":")", size, R"("}}})");
      // A value kept in a store file, written and read back.
      send("store", R"({"op":"set","name":"big.json","key":"k","value":")", size, R"("}})");
      send("store", R"({"op":"get","name":"big.json","key":"k","filler":")", size, R"("}})");
    }
    // Some of it could not be held at all.
    EXPECT_GT(refused, 0);
    std::string last = host.send_line(R"({"id":"last","channel":"app","payload":{"op":"config"}})");
    ASSERT_FALSE(last.empty()) << "the host ended";
    EXPECT_TRUE(json::parse(last).contains("ok")) << last;
    int status = 0;
    EXPECT_EQ(::waitpid(host.pid(), &status, WNOHANG), 0) << "the host ended";
  }
  fs::remove_all(root);
}

// A system whose every call runs out of memory.
class ExhaustedPlatform final : public kir::Platform {
 public:
  void open_files(const kir::FileDialogRequest&, kir::PathsThen) override {
    throw std::bad_alloc();
  }
  void pick_folder(const kir::FileDialogRequest&, kir::PathsThen) override {
    throw std::bad_alloc();
  }
  void save_file(const kir::FileDialogRequest&, kir::PathsThen) override { throw std::bad_alloc(); }
  void show_message(const kir::MessageRequest&, kir::DoneThen) override { throw std::bad_alloc(); }
  void ask(const kir::MessageRequest&, kir::Then<bool>) override { throw std::bad_alloc(); }
  void open_url(const std::string&, kir::DoneThen) override { throw std::bad_alloc(); }
  void open_path(const std::string&, kir::DoneThen) override { throw std::bad_alloc(); }
  void reveal(const std::string&, kir::DoneThen) override { throw std::bad_alloc(); }
};

// Memory that runs out in a request's handling, or while its answer is delivered, answers it once
// with an error; nothing reaches the caller as an exception.
TEST(MessageCheck, TheHostAnswersOnceWhenMemoryRunsOutInARequestOrItsAnswer) {
  std::string pattern = (fs::temp_directory_path() / "kir-exhausted-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  {
    kir::Settings settings;
    settings.app_data_dir = (root / "data").string();
    ExhaustedPlatform platform;
    kir::Host host(settings, platform);
    // `throwing` deliveries fail as memory that ran out would; every answer is recorded.
    auto ask = [&host](const std::string& channel, json payload, int throwing) {
      struct Record {
        std::mutex mutex;
        std::vector<kir::Outcome> answers;
        int throwing = 0;
        std::promise<void> done;
      };
      auto record = std::make_shared<Record>();
      record->throwing = throwing;
      auto finished = record->done.get_future();
      EXPECT_NO_THROW(host.handle(channel, std::move(payload), [record](kir::Outcome outcome) {
        std::lock_guard lock(record->mutex);
        if (record->throwing > 0) {
          --record->throwing;
          throw std::bad_alloc();
        }
        record->answers.push_back(std::move(outcome));
        if (record->answers.size() == 1) record->done.set_value();
      }));
      EXPECT_EQ(finished.wait_for(std::chrono::seconds(20)), std::future_status::ready) << channel;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a second answer would be late
      std::lock_guard lock(record->mutex);
      EXPECT_EQ(record->answers.size(), 1u) << channel;
      return record->answers.empty() ? kir::Outcome::failure("none") : record->answers.front();
    };
    kir::Outcome dialog = ask("dialog", {{"op", "message"}, {"message", "hola"}}, 0);
    EXPECT_FALSE(dialog.ok);
    kir::Outcome config = ask("app", {{"op", "config"}}, 1);
    EXPECT_FALSE(config.ok);
    EXPECT_NE(config.error.find("no se pudo entregar"), std::string::npos) << config.error;
    kir::Outcome command = ask("invoke", {{"cmd", "no_such_command"}, {"args", {}}}, 1);
    EXPECT_FALSE(command.ok);
    // A delivery that fails twice is given up without an answer, and without an exception.
    host.handle("app", {{"op", "config"}}, [](kir::Outcome) { throw std::bad_alloc(); });
    EXPECT_TRUE(ask("app", {{"op", "config"}}, 0).ok);
    host.shutdown();
  }
  fs::remove_all(root);
}

#endif

}  // namespace
