// The check of the page's channel messages, as a pure function on crafted texts, and the headless
// host fed the corpus of messages that once ended it (tests/fuzz/corpus): each is answered and
// the host goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/json_parse.hpp"
#include "ipc/message.hpp"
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
#endif

}  // namespace
