// The command table: exact names, argument decoding and the whole rejection texts.
#include <gtest/gtest.h>

#include "commands/args.hpp"
#include "commands/table.hpp"

using kir::json;
using namespace kir::commands;

namespace {

std::string rejection_of(const Command& command, const json& args) {
  kir::Outcome outcome = run_command(command, args);
  EXPECT_FALSE(outcome.ok) << outcome.value.dump();
  return outcome.error;
}

// A record with two text fields, read like the ZIP entries: as an object or as an array.
struct Pair {
  std::string src, name;
};
Pair decode_pair(const json& v) {
  Pair p;
  decode_record(v, "ZipEntry",
                {{"src", [&](const json& f) { p.src = decode_text(f); }},
                 {"name", [&](const json& f) { p.name = decode_text(f); }}});
  return p;
}

// A command shaped like copy_file and zip_files, to exercise the decoding of several kinds.
const Command kProbe{
    "probe_cmd", false, [](const Args& a) {
      std::string src = a.text("src");
      auto entries =
          a.get("sources", [](const json& v) { return decode_list<Pair>(v, decode_pair); });
      int64_t port =
          a.get("port", [](const json& v) { return decode_integer(v, 0, 65535, "u16"); });
      return kir::Outcome::success({{"src", src}, {"count", entries.size()}, {"port", port}});
    }};

}  // namespace

TEST(CommandTable, RejectionTexts) {
  struct Case {
    const char* label;
    json args;
    std::string expected;
  };
  const Command& file_exists = *find_command("file_exists");
  const Case cases[] = {
      {"missing key", json::object(),
       "invalid args `path` for command `file_exists`: command file_exists missing required key "
       "path"},
      {"arguments not an object", json::array({"x"}),
       "invalid args `path` for command `file_exists`: command file_exists missing required key "
       "path"},
      {"number where text",
       {{"path", 5}},
       "invalid args `path` for command `file_exists`: invalid type: integer `5`, expected a "
       "string"},
      {"null where text",
       {{"path", nullptr}},
       "invalid args `path` for command `file_exists`: invalid type: null, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejection_of(file_exists, c.args), c.expected) << c.label;
  }
}

TEST(CommandTable, DecodesTextListsRecordsAndNumbersInOrder) {
  struct Case {
    const char* label;
    json args;
    bool ok;
    std::string expected;  // the rejection, or the answer as JSON
  };
  const Case cases[] = {
      {"records as objects",
       {{"src", "a"}, {"sources", {{{"src", "x"}, {"name", "y"}}}}, {"port", 25}},
       true,
       R"({"src":"a","count":1,"port":25})"},
      {"records as arrays",
       {{"src", "a"},
        {"sources", json::array({json::array({"x", "y"}), json::array({"z", "w"})})},
        {"port", 25}},
       true,
       R"({"src":"a","count":2,"port":25})"},
      {"first bad argument wins",
       {{"sources", 3}, {"port", "x"}},
       false,
       "invalid args `src` for command `probe_cmd`: command probe_cmd missing required key src"},
      {"missing field inside a nested record",
       {{"src", "a"}, {"sources", {{{"src", "x"}}}}},
       false,
       "invalid args `sources` for command `probe_cmd`: missing field `name`"},
      {"list expected",
       {{"src", "a"}, {"sources", "x"}},
       false,
       "invalid args `sources` for command `probe_cmd`: invalid type: string \"x\", expected a "
       "sequence"},
      {"array record too short",
       {{"src", "a"}, {"sources", {{"x"}}}},
       false,
       "invalid args `sources` for command `probe_cmd`: invalid length 1, expected struct "
       "ZipEntry with 2 elements"},
      {"number out of range",
       {{"src", "a"}, {"sources", json::array()}, {"port", 70000}},
       false,
       "invalid args `port` for command `probe_cmd`: invalid value: integer `70000`, expected u16"},
      {"extra members ignored",
       {{"src", "a"}, {"sources", json::array()}, {"port", 1}, {"x", 1}},
       true,
       R"({"src":"a","count":0,"port":1})"},
  };
  for (const Case& c : cases) {
    kir::Outcome outcome = run_command(kProbe, c.args);
    EXPECT_EQ(outcome.ok, c.ok) << c.label;
    EXPECT_EQ(outcome.ok ? outcome.value.dump() : outcome.error, c.expected) << c.label;
  }
}

TEST(CommandTable, NamesMatchExactly) {
  EXPECT_NE(find_command("file_exists"), nullptr);
  for (const char* name : {"File_exists", "file_exists ", "file_exist", "", "nope"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
  EXPECT_EQ(command_not_found("File_Exists"), "Command File_Exists not found");
}

TEST(CommandTable, ThrowingCommandStillAnswersOnce) {
  const Command throwing{
      "boom", false, [](const Args&) -> kir::Outcome { throw std::runtime_error("se rompió"); }};
  kir::Outcome outcome = run_command(throwing, json::object());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "se rompió");
}
