// This computer's identity as the page is given it: a digest of the system's machine id with the
// program's identifier, read from the first machine-id file that holds one, empty when none does;
// and the headless host's option that lets the interface tests play another computer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "headless_process.hpp"
#include "platform/linux/machine_id.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using kir::json;
using kir::linux_machine::identity_from;

const std::string kIdentifier = "org.kirtavelin.desktop";
// HMAC-SHA-256 of kIdentifier under each machine id, as an independent implementation gives it.
const std::string kOfFirst = "6720add5b3ebad450937ba5cee071188f2ef72ad1ef62989074c218e34701eba";
const std::string kOfSecond = "7ee56cd602be98eb3274e10521ec572c5d52794516e118812b236156055da67a";
const std::string kFirst = "0123456789abcdef0123456789abcdef";
const std::string kSecond = "fedcba9876543210fedcba9876543210";

TEST(MachineIdentity, IsTheDigestOfTheFirstMachineIdFileThatHoldsOne) {
  const fs::path dir = kir::testing::new_temp_folder("kir-machine-id");
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  const std::string second = write("second", kSecond + "\n");
  const std::string missing = (dir / "missing").string();
  fs::create_directory(dir / "a-folder");
  struct Case {
    const char* title;
    std::string first_text;  // what the first file holds ("" with no file)
    std::string expected;
  };
  const Case cases[] = {
      {"the first file, its line break", kFirst + "\n", kOfFirst},
      {"blanks around it", "  " + kFirst + " \r\n", kOfFirst},
      {"no first file: the second", "", kOfSecond},
      {"an uninitialised first file: the second", "uninitialized\n", kOfSecond},
      {"an id too long: the second", kFirst + "0\n", kOfSecond},
      {"not hexadecimal: the second", "0123456789abcdef0123456789abcdeg\n", kOfSecond},
      {"two ids on two lines: the second", kFirst + "\n" + kFirst + "\n", kOfSecond},
  };
  for (const Case& c : cases) {
    const std::string first = c.first_text.empty() ? missing : write("first", c.first_text);
    EXPECT_EQ(identity_from({first, second}, kIdentifier), c.expected) << c.title;
    fs::remove(dir / "first");
  }
  // None can be read (missing, empty, a folder): no identity, and the page then compares "".
  write("empty", "");
  EXPECT_EQ(
      identity_from({missing, (dir / "empty").string(), (dir / "a-folder").string()}, kIdentifier),
      "");
  EXPECT_EQ(identity_from({}, kIdentifier), "");
  // Another program on the same computer gets another identity; the system's id is not in it.
  const std::string first = write("first", kFirst + "\n");
  EXPECT_NE(identity_from({first}, "org.kirtavelin.other"), kOfFirst);
  EXPECT_EQ(identity_from({first}, kIdentifier).find(kFirst), std::string::npos);
  fs::remove_all(dir);
}

TEST(MachineIdentity, TheSystemsIsStableAndHexadecimal) {
  const std::string identity = kir::machine_identity(kIdentifier);
  EXPECT_EQ(identity, kir::machine_identity(kIdentifier));
  if (identity.empty()) GTEST_SKIP() << "this system has no machine id";
  EXPECT_EQ(identity.size(), 64u);
  EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos) << identity;
}

TEST(MachineIdentity, ThePageIsGivenItAndTheHeadlessHostTakesAnother) {
  const fs::path dir = kir::testing::new_temp_folder("kir-machine-host");
  const std::vector<std::string> base = {KIR_HEADLESS_PATH, "--data-dir", (dir / "data").string(),
                                         "--cache-dir", (dir / "cache").string()};
  struct Case {
    const char* title;
    std::vector<std::string> extra;
    std::string expected;
  };
  const Case cases[] = {
      {"this computer's", {}, kir::machine_identity(kIdentifier)},
      {"another computer's", {"--machine-id", kOfSecond}, kOfSecond},
      {"one whose identity cannot be read", {"--machine-id", ""}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = base;
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    kir_test::HeadlessProcess host(argv, {"HOME=" + dir.string()});
    const std::string line =
        host.send_line(json{{"id", 1}, {"channel", "app"}, {"payload", {{"op", "config"}}}}.dump());
    ASSERT_FALSE(line.empty()) << c.title;
    const json answer = json::parse(line);
    ASSERT_TRUE(answer.contains("ok")) << c.title << ": " << line;
    EXPECT_EQ(answer["ok"]["machineId"], c.expected) << c.title;
  }
  fs::remove_all(dir);
}

}  // namespace
