// The address a song is played from where it lies, and what the answer tells the window.
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "commands/commands.hpp"

namespace kir {
namespace {

// Pins down the encoding of file_url with literal addresses, then checks media_source against a
// Grants object. The second test builds its expected address with file_url, so it relies on this
// one for the encoding itself.
TEST(MediaSource, FileAddressesEncodeEveryByteButTheUnreservedOnes) {
  struct Case {
    std::string path, url;
  };
  // Encoding works on UTF-8 bytes, so ú (C3 BA) becomes %C3%BA. Backslashes turn into slashes, and
  // a drive path gains a leading slash but keeps its colon.
  const std::vector<Case> cases = {
      {"/home/ana/Música/P1/canción 1.mp3", "file:///home/ana/M%C3%BAsica/P1/canci%C3%B3n%201.mp3"},
      {"/a/#?%&;=+[]'\"<>\\b.m4a", "file:///a/%23%3F%25%26%3B%3D%2B%5B%5D%27%22%3C%3E/b.m4a"},
      {"/a-b_c.d~e", "file:///a-b_c.d~e"},
      {"C:\\Música\\a b.mp3", "file:///C:/M%C3%BAsica/a%20b.mp3"},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::file_url(c.path), c.url) << c.path;
}

TEST(MediaSource, NamesTheResolvedFileForTheWindowOnlyWhenItGivesAnAddress) {
  testing::TempFolder root;
  const auto picked = root.path() / "elegida";
  const auto own = root.path() / "datos";
  std::filesystem::create_directories(picked);
  std::filesystem::create_directories(own);
  testing::write_file(picked / "a.mp3", "abc");
  testing::write_file(own / "b.mp3", "ab");
  Grants grants({own.string()}, (own / Grants::kFileName).string());
  // A false result means the folder was granted.
  ASSERT_FALSE(grants.grant_folder(picked.string()));

  // The extra "." makes the requested path differ from the expected one, so echoing it back
  // unresolved would fail.
  Outcome inside = commands::media_source((picked / "." / "a.mp3").string(), grants);
  ASSERT_TRUE(inside.ok) << inside.error;
  EXPECT_EQ(inside.media_file, (picked / "a.mp3").string());
  EXPECT_EQ(inside.value["url"], commands::file_url((picked / "a.mp3").string()));
  EXPECT_EQ(inside.value["size"], 3);

  // The folder given to the constructor still answers with a size, but with a null url and no
  // media_file.
  Outcome data = commands::media_source((own / "b.mp3").string(), grants);
  ASSERT_TRUE(data.ok) << data.error;
  EXPECT_EQ(data.media_file, "");
  EXPECT_TRUE(data.value["url"].is_null());
  EXPECT_EQ(data.value["size"], 2);

  Outcome missing = commands::media_source((picked / "no.mp3").string(), grants);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
  EXPECT_EQ(missing.media_file, "");
}

}  // namespace
}  // namespace kir
