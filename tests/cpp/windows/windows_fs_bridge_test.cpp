// The file-system bridge on Windows, as the page calls it: names beyond ASCII in a folder's
// listing, the kinds and times of entries, writes, truncation and removal at Windows paths, the
// paths the page builds on, and the grants with Windows spellings.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "bridges/bridges.hpp"
#include "core/base64.hpp"
#include "core/grants.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"
#include "windows_folder.hpp"

namespace {

namespace wt = kir::windows_test;
using kir::json;
using kir::Outcome;

class WindowsFsBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.app_data_dir = root_ / "Datos";
    settings_.app_cache_dir = root_ / "Caché";
    wt::make_folder(settings_.app_data_dir);
    grants_ = std::make_unique<kir::Grants>(std::vector<std::string>{settings_.app_data_dir},
                                            settings_.app_data_dir + "\\grants.json");
    bridge_ = kir::make_fs_bridge(settings_, *grants_);
  }
  Outcome call(json operation) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    bridge_->handle(operation, [promise](Outcome o) { promise->set_value(std::move(o)); });
    return future.get();
  }
  json ok(json operation) {
    Outcome o = call(operation);
    EXPECT_TRUE(o.ok) << operation.dump() << " -> " << o.error;
    return o.raw_json.empty() ? json(o.value) : json::parse(o.raw_json);
  }
  std::string data(const std::string& name) const { return settings_.app_data_dir + "\\" + name; }

  wt::WindowsFolder root_;
  kir::Settings settings_;
  std::unique_ptr<kir::Grants> grants_;
  std::unique_ptr<kir::Bridge> bridge_;
};

TEST_F(WindowsFsBridgeTest, WritesListsStatsAndRemovesAtWindowsPaths) {
  const std::string folder = data("Sesión 🎵");
  wt::make_folder(folder);
  wt::make_folder(folder + "\\Sub ñ");
  ok({{"op", "write_text_file"}, {"path", folder + "\\Canción.txt"}, {"text", "ñandú"}});
  ok({{"op", "write_text_file"},
      {"path", folder + "/Canción.txt"},
      {"text", " 🎵"},
      {"append", true}});
  EXPECT_EQ(wt::read_bytes(folder + "\\Canción.txt"), "ñandú 🎵");
  ok({{"op", "write_file"},
      {"path", folder + "\\bytes.bin"},
      {"data", kir::base64_encode(std::string("\0\xFF\r\n", 4))}});
  EXPECT_EQ(wt::read_bytes(folder + "\\bytes.bin"), std::string("\0\xFF\r\n", 4));

  auto entry = [](const char* name, bool is_file) {
    return json{
        {"name", name}, {"isFile", is_file}, {"isDirectory", !is_file}, {"isSymlink", false}};
  };
  EXPECT_EQ(
      ok({{"op", "read_dir"}, {"path", folder}}),
      json::array({entry("Canción.txt", true), entry("Sub ñ", false), entry("bytes.bin", true)}));
  EXPECT_EQ(ok({{"op", "read_text_file"}, {"path", folder + "\\CANCIÓN.TXT"}}), "ñandú 🎵");

  // The last change of a file, in milliseconds since 1970, as the system keeps it.
  HANDLE file = ::CreateFileW(wt::wide(folder + "\\bytes.bin").c_str(), FILE_WRITE_ATTRIBUTES, 0,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const int64_t when_ms = 1738314307042;  // 2025-01-31T09:05:07.042Z
  ULARGE_INTEGER steps;
  steps.QuadPart = uint64_t(when_ms + 11644473600000LL) * 10000u;
  FILETIME written{steps.LowPart, steps.HighPart};
  ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
  ::CloseHandle(file);
  EXPECT_EQ(ok({{"op", "stat"}, {"path", folder + "\\bytes.bin"}}), json({{"size", 4},
                                                                          {"mtime", when_ms},
                                                                          {"isFile", true},
                                                                          {"isDirectory", false},
                                                                          {"isSymlink", false},
                                                                          {"readonly", false}}));
  EXPECT_EQ(ok({{"op", "stat"}, {"path", folder + "\\Sub ñ"}})["isDirectory"], true);

  ok({{"op", "truncate"}, {"path", folder + "\\Canción.txt"}, {"len", 2}});
  EXPECT_EQ(wt::read_bytes(folder + "\\Canción.txt"), "ñ");
  EXPECT_EQ(ok({{"op", "exists"}, {"path", folder + "\\SUB Ñ"}}), true);
  EXPECT_EQ(ok({{"op", "exists"}, {"path", folder + "\\falta\\x"}}), false);
  ok({{"op", "remove"}, {"path", folder}, {"recursive", true}});
  EXPECT_FALSE(wt::exists(folder));
}

TEST_F(WindowsFsBridgeTest, PathsAndGrantsByWindowsRules) {
  json paths = ok({{"op", "paths"}});
  EXPECT_EQ(paths["separator"], "\\");
  EXPECT_EQ(paths["appDataDir"], settings_.app_data_dir);
  const std::string outside = root_ / "Fuera.txt";
  const std::string refused = "escritura no permitida fuera de las carpetas autorizadas: ";
  for (const std::string& path : {outside, data("..\\Fuera.txt"), data("CON"), data("nul.txt")}) {
    Outcome o = call({{"op", "write_text_file"}, {"path", path}, {"text", "x"}});
    EXPECT_FALSE(o.ok) << path;
    EXPECT_EQ(o.error.rfind(refused, 0), 0u) << path << ": " << o.error;
  }
  // ".." followed by spaces is a name of its own in the middle of a path (Wine's reading; the
  // grants take the system's own, whichever it is): the write looks for that folder inside and
  // fails, or is refused, and never lands outside.
  EXPECT_FALSE(
      call({{"op", "write_text_file"}, {"path", data("..  \\Fuera.txt")}, {"text", "x"}}).ok);
  EXPECT_FALSE(wt::exists(outside));
  ok({{"op", "write_text_file"}, {"path", root_ / "DATOS\\nuevo.txt"}, {"text", "x"}});
  EXPECT_EQ(wt::read_bytes(data("nuevo.txt")), "x");
}

}  // namespace
