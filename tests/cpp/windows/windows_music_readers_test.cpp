// The Winamp and iTunes readers at Windows paths: a media-library folder whose name goes beyond
// ASCII, given with either separator at its end, whose index names its playlists by relative and
// absolute Windows paths; an iTunes library whose song locations are Windows file addresses.
#include <gtest/gtest.h>

#include <string>

#include "commands/table.hpp"
#include "core/json.hpp"
#include "windows_folder.hpp"

namespace {

namespace wt = kir::windows_test;
using kir::json;

// Runs one command with a single argument and brings both outcomes to one json: the parsed answer
// on success, a plain string starting "error: " on failure. A test can therefore compare either
// with one EXPECT_EQ, or tell them apart with is_array and is_string. The result of find_command
// is dereferenced unchecked, so the name must be one the table holds.
json parse(const char* command, const char* key, const std::string& path) {
  kir::Outcome outcome =
      kir::commands::run_command(*kir::commands::find_command(command), {{key, path}});
  if (!outcome.ok) return "error: " + outcome.error;
  // An answer comes either as ready text in raw_json or as a value; dumping the value and parsing
  // it again lets both take the same way out.
  return json::parse(outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json);
}

// UTF-16 little-endian with its mark, as the media library writes its index.
std::string utf16le(const std::string& utf8) {
  std::wstring text = wt::wide(utf8);
  std::string bytes("\xFF\xFE", 2);
  // wchar_t is 16 bits on Windows, so a character beyond the first 65536 is already two units
  // here. Each unit goes low byte first: "ñ" (00F1) gives F1 00, and "🎵" (D83C DFB5) gives 3C D8
  // B5 DF.
  for (wchar_t unit : text) {
    bytes.push_back(char(unit & 0xFF));
    bytes.push_back(char((unit >> 8) & 0xFF));
  }
  return bytes;
}

TEST(WindowsMusicReaders, AWinampFolderAtAWindowsPathReadsItsPlaylists) {
  wt::WindowsFolder root;
  const std::string ml = root / "Plugins ñ 🎵";
  wt::make_folder(ml);
  wt::make_folder(ml + "\\listas");
  // Four entries but two files: the last three name dos.m3u8 by a relative path, an absolute one,
  // and an absolute one with forward slashes, so a spelling that is not resolved shows up as a
  // difference in its own entry.
  wt::write_bytes(ml + "\\playlists.xml",
                  utf16le("<playlists><playlist filename=\"plf1.m3u8\" title=\"Clase ñ\"/>"
                          "<playlist filename=\"listas\\dos.m3u8\" title=\"Dos\"/>"
                          "<playlist filename=\"" +
                          ml +
                          "\\listas\\dos.m3u8\" title=\"Absoluta\"/>"
                          "<playlist filename=\"" +
                          ml + "/listas/dos.m3u8\" title=\"Barras\"/></playlists>"));
  // This list opens with the UTF-8 mark and the #EXTM3U header while dos.m3u8 has neither; both
  // must read alike, and no mark or carriage return may stay in a name or path.
  wt::write_bytes(ml + "\\plf1.m3u8",
                  "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:215,Canción\r\nC:\\Música\\a.mp3\r\n");
  wt::write_bytes(ml + "\\listas\\dos.m3u8", "#EXTINF:12,Otra\r\nD:\\b.mp3\r\n");
  const json one = {
      {"title", "Clase ñ"},
      {"tracks",
       {{{"name", "Canción"}, {"duracion_segundos", 215}, {"ruta_archivo", "C:\\Música\\a.mp3"}}}}};
  // An array holding one track, despite the name: it is the content of dos.m3u8, shared by the
  // three entries that point there.
  const json two_tracks = {
      {{"name", "Otra"}, {"duracion_segundos", 12}, {"ruta_archivo", "D:\\b.mp3"}}};
  const json expected = json::array({one,
                                     {{"title", "Dos"}, {"tracks", two_tracks}},
                                     {{"title", "Absoluta"}, {"tracks", two_tracks}},
                                     {{"title", "Barras"}, {"tracks", two_tracks}}});
  for (const std::string& path : {ml, ml + "\\", ml + "/"}) {
    EXPECT_EQ(parse("parse_winamp_library", "mlFolderPath", path), expected) << path;
  }
  // The folder itself is missing, so the system reports path not found (3) rather than file not
  // found (2). The message is asked of the system because its wording follows the system's
  // language.
  EXPECT_EQ(parse("parse_winamp_library", "mlFolderPath", root / "Falta"),
            "error: No se pudo leer playlists.xml: " + wt::system_message(ERROR_PATH_NOT_FOUND) +
                " (os error 3)");
}

TEST(WindowsMusicReaders, AnItunesLibraryAtAWindowsPathGivesWindowsSongPaths) {
  wt::WindowsFolder root;
  const std::string library = root / "iTunes ñ\\iTunes Music Library.xml";
  wt::make_folder(root / "iTunes ñ");
  // Playlist items refer to songs by Track ID. Song 2 has neither name nor duration and must still
  // appear in the list.
  wt::write_bytes(
      library,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>Tracks</key><dict><key>1</key><dict><key>Track ID</key><integer>1</integer>"
      "<key>Name</key><string>Café</string><key>Total Time</key><integer>215000</integer>"
      "<key>Location</key><string>file://localhost/C:/Users/Ana/My%20Music/caf%C3%A9.mp3"
      "</string></dict><key>2</key><dict><key>Track ID</key><integer>2</integer>"
      "<key>Location</key><string>file://localhost//servidor/m%C3%BAsica/dos.m4a</string>"
      "</dict></dict><key>Playlists</key><array><dict><key>Name</key><string>Clase</string>"
      "<key>Playlist Items</key><array><dict><key>Track ID</key><integer>1</integer></dict>"
      "<dict><key>Track ID</key><integer>2</integer></dict></array></dict></array>"
      "</dict></plist>\n");
  const json answer = parse("parse_itunes_library", "path", library);
  // Asserted rather than expected: a failed read gives a string, and indexing a const json that
  // lacks the element is undefined.
  ASSERT_TRUE(answer.is_array()) << answer.dump();
  ASSERT_EQ(answer.size(), 1u) << answer.dump();
  ASSERT_EQ(answer[0]["tracks"].size(), 2u) << answer.dump();
  // The host and the slash before the drive go, %20 becomes a space, the bytes C3 A9 become "é",
  // and the slashes turn into backslashes.
  EXPECT_EQ(answer[0]["tracks"][0]["location"], "C:\\Users\\Ana\\My Music\\café.mp3");
  EXPECT_EQ(answer[0]["tracks"][0]["total_time_ms"], 215000);
  // With two slashes after the host the address names a share, so both are kept as the leading
  // "\\\\" of the path.
  EXPECT_EQ(answer[0]["tracks"][1]["location"], "\\\\servidor\\música\\dos.m4a");
}

// A library of a few lines whose entities would expand past all memory (ten levels of ten) is
// refused at once, whichever expat the program is built with (an old one has no guard of its own
// against expansion), and the next library reads as before.
TEST(WindowsMusicReaders, AnItunesLibraryOfExpandingEntitiesIsRefused) {
  wt::WindowsFolder root;
  std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e0 \"aaaaaaaaaa\">";
  // Each entity names the previous one ten times: e0 is 10 letters, e1 is 100, and e10 would be
  // 10^11, from a document of well under two kilobytes.
  for (int level = 1; level <= 10; ++level) {
    doc += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&e" + std::to_string(level - 1) + ";";
    doc += "\">";
  }
  doc +=
      "]><plist><dict><key>Tracks</key><dict><key>1</key><dict><key>Track ID</key>"
      "<integer>1</integer><key>Name</key><string>&e10;</string></dict></dict>"
      "<key>Playlists</key><array/></dict></plist>";
  const std::string bomb = root / "bomba.xml";
  wt::write_bytes(bomb, doc);
  const json refused = parse("parse_itunes_library", "path", bomb);
  ASSERT_TRUE(refused.is_string()) << refused.dump();
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // parser's own reason free to vary.
  EXPECT_EQ(refused.get<std::string>().rfind("error: No se pudo leer el XML de iTunes: ", 0), 0u)
      << refused.dump();

  const std::string good = root / "buena.xml";
  wt::write_bytes(good,
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict>"
                  "<key>1</key><dict><key>Track ID</key><integer>1</integer></dict></dict>"
                  "<key>Playlists</key><array><dict><key>Name</key><string>L</string>"
                  "<key>Playlist Items</key><array><dict><key>Track ID</key><integer>1</integer>"
                  "</dict></array></dict></array></dict></plist>");
  const json answer = parse("parse_itunes_library", "path", good);
  ASSERT_TRUE(answer.is_array()) << answer.dump();
  EXPECT_EQ(answer.size(), 1u) << answer.dump();
}

}  // namespace
