// Answers of a file's bytes that stay in the open file until they leave the host: what reaches the
// page is what the file held when it was read, and every failure reads as a whole-file read's.
#include "core/file_answer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "command_call.hpp"
#include "core/files.hpp"
#include "ipc/bulk.hpp"

namespace kir {
namespace {

using testing::TempFolder;
using testing::write_file;

// The body the page would fetch for the answer, or the error text it would get.
std::string sent(Outcome outcome) {
  BulkStore store;
  json framed = json::parse(frame_answer_bulk(1, std::move(outcome), store));
  if (framed.contains("err")) return "error: " + framed["err"].get<std::string>();
  auto body = store.take(framed["bulk"]["token"].get<std::string>());
  return body ? body->data : "nothing kept";
}

TEST(FileAnswer, SendsWhatTheFileHeldWhenItWasRead) {
  TempFolder folder;
  const std::string bytes = std::string("\0\x01\xff", 3) + std::string(300000, 'k');
  struct Case {
    const char* name;
    std::string content;
    bool left_in_file;
    std::function<void(const std::string& path)> meanwhile;
    std::string expected;
  };
  const Case cases[] = {
      {"a file as it is", bytes, true, nullptr, bytes},
      {"an empty file", "", false, nullptr, ""},
      {"a file that grew after the read", bytes, true,
       [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }, bytes},
      {"a file cut short after the read", bytes, true,
       [](const std::string& path) { std::filesystem::resize_file(path, 10); },
       bytes.substr(0, 10)},
      {"a file removed after the read", bytes, true,
       [](const std::string& path) { std::filesystem::remove(path); }, bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / "song.mp3";
    write_file(path, c.content);
    Outcome outcome = file_bytes_answer(path);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(outcome.is_bytes);
    EXPECT_EQ(bool(outcome.bytes_file), c.left_in_file);
    if (c.meanwhile) c.meanwhile(path);
    EXPECT_EQ(sent(std::move(outcome)), c.expected);
  }
}

TEST(FileAnswer, RefusesAsAWholeFileReadRefuses) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "folder");
  for (const std::string& path : {folder / "missing.mp3", folder / "folder",
                                  std::string("/dev/zero"), std::string("/proc/self/status")}) {
    SCOPED_TRACE(path);
    auto whole = files::read_whole(path);
    Outcome outcome = file_bytes_answer(path);
    EXPECT_FALSE(outcome.bytes_file);
    if (whole.ok()) {
      // A file whose size the system does not know is read to its end at once.
      EXPECT_TRUE(outcome.ok);
      EXPECT_FALSE(outcome.bytes.empty());
    } else {
      EXPECT_EQ(sent(std::move(outcome)), "error: " + whole.error.text());
    }
  }
}

}  // namespace
}  // namespace kir
