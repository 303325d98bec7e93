// parse_winamp_library on media-library folders that the tests write: UTF-16 indexes with and
// without their mark, M3U playlist files in UTF-8 and in a single-byte code page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "command_call.hpp"
#include "commands/winamp_text.hpp"
#include "folder_watch.hpp"

using kir::json;
using kir::testing::answer_value;
using kir::testing::call_command;
using kir::testing::TempFolder;
using kir::testing::write_file;

namespace {

// The text as UTF-16 little-endian bytes (ASCII and Latin-1 letters are enough here).
std::string utf16le(const std::u16string& text, bool mark) {
  std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t unit : text) {
    bytes.push_back(char(unit & 0xFF));
    bytes.push_back(char(unit >> 8));
  }
  return bytes;
}

json parse(const std::string& folder) {
  return answer_value(call_command("parse_winamp_library", {{"mlFolderPath", folder}}));
}

TEST(WinampLibrary, ReadsTheIndexAndEachPlaylistFile) {
  TempFolder ml;
  const std::u16string index =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><playlists playlists=\"5\">"
      u"<playlist filename=\"plf1.m3u8\" title=\"R&amp;B &amp;lt;viejo&amp;gt; &#38; más\" "
      u"id=\"{1}\" songs=\"3\"/>"
      u"<playlist title=\"Sin archivo\"/>"
      u"<playlist filename=\"plf2.m3u8\"/>"
      u"<playlist filename=\"latin1.m3u\" title=\"Código\"/>"
      u"<playlist filename=\"falta.m3u8\" title=\"Falta\"/>"
      u"<playlist filename=\"" +
      std::u16string(ml.path().u16string()) +
      u"/abs.m3u8\" title=\"Absoluta\"/>"
      u"<playlistx filename=\"no.m3u8\" title=\"No\"/>"
      u"</playlists>";
  write_file(ml / "playlists.xml", utf16le(index, true) + "\x41");  // an odd last byte
  write_file(ml / "plf1.m3u8",
             "\xEF\xBB\xBF#EXTM3U\r\n"
             "#EXTINF:215,Canción, con coma\r\n"
             "C:\\Música\\a.mp3\r\r\n"
             "\r\n"
             "#EXTINF:-1,Sin duración\r\n"
             "# un comentario\r\n"
             "/home/ana/b.mp3\r\n"
             "relativa/c.m4a\r\n"
             "#EXTINF: 12 ,Con espacios\n"
             "#EXTINF:abc,Letras\n"
             "d.mp3\n"
             "#EXTINF:99\n"
             "e.mp3");
  write_file(ml / "plf2.m3u8", "");
  write_file(ml / "latin1.m3u", "#EXTM3U\n#EXTINF:10,Canci\xF3n\nC:\\m\xFAsica\\a.mp3\n");
  write_file(ml / "abs.m3u8", "x.mp3\n");

  json answer = parse(ml.path().string());
  json expected = json::parse(R"([
    {"title": "R&B &lt;viejo&gt; &#38; más", "tracks": [
      {"name": "Canción, con coma", "duracion_segundos": 215, "ruta_archivo": "C:\\Música\\a.mp3"},
      {"name": "Sin duración", "duracion_segundos": 0, "ruta_archivo": "/home/ana/b.mp3"},
      {"name": "", "duracion_segundos": 0, "ruta_archivo": "relativa/c.m4a"},
      {"name": "Letras", "duracion_segundos": 0, "ruta_archivo": "d.mp3"},
      {"name": "", "duracion_segundos": 0, "ruta_archivo": "e.mp3"}]},
    {"title": "", "tracks": []},
    {"title": "Código", "tracks": []},
    {"title": "Falta", "tracks": []},
    {"title": "Absoluta", "tracks": [{"name": "", "duracion_segundos": 0, "ruta_archivo": "x.mp3"}]}
  ])");
  EXPECT_EQ(answer, expected);

  // Without the mark the index reads the same; the folder may end in "/".
  write_file(ml / "playlists.xml", utf16le(index, false));
  EXPECT_EQ(parse(ml.path().string() + "/"), expected);
}

TEST(WinampLibrary, TextHelpers) {
  EXPECT_EQ(kir::commands::decode_utf16le(std::string("\xFF\xFE\x41\x00\x00\xD8\x42\x00", 8)),
            "A\xEF\xBF\xBD"
            "B");  // an unpaired surrogate
  EXPECT_EQ(kir::commands::decode_utf16le(std::string("\x3D\xD8\x00\xDE", 4)), "\xF0\x9F\x98\x80");
  EXPECT_EQ(kir::commands::decode_utf16le(std::string("\xFF", 1)), "");

  const std::tuple<const char*, const char*, std::optional<std::string>> attributes[] = {
      {"playlist filename=\"a\" title=\"b\"", "title", "b"},
      {"playlist subtitle=\"x\" title=\"b\"", "title", "x"},  // plain text search
      {"playlist title=\"sin cierre", "title", std::nullopt},
      {"playlist title='b'", "title", std::nullopt},
      {"playlist title=\"&quot;&apos;&amp;amp;&unknown;\"", "title", "\"'&amp;&unknown;"},
  };
  for (const auto& [tag, name, value] : attributes) {
    EXPECT_EQ(kir::commands::read_xml_attribute(tag, name), value) << tag;
  }
}

TEST(WinampLibrary, Failures) {
  TempFolder ml;
  const std::string missing = ml.path().string();
  kir::Outcome outcome = call_command("parse_winamp_library", {{"mlFolderPath", missing}});
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "No se pudo leer playlists.xml: No such file or directory (os error 2)");
  outcome = call_command("parse_winamp_library", {{"mlFolderPath", "ml"}});
  EXPECT_EQ(outcome.error, "La ruta no es absoluta: ml");
  outcome = call_command("parse_winamp_library", {{"path", "/x"}});
  EXPECT_FALSE(outcome.ok);
  // A named pipe in place of the index is refused at once rather than waited on.
  ASSERT_EQ(::mkfifo((ml / "playlists.xml").c_str(), 0600), 0);
  outcome = call_command("parse_winamp_library", {{"mlFolderPath", missing}});
  EXPECT_EQ(outcome.error, "No se pudo leer playlists.xml: Invalid argument (os error 22)");
  std::filesystem::remove(ml / "playlists.xml");
  // An index without playlist entries answers no playlist.
  write_file(ml / "playlists.xml", utf16le(u"<playlists playlists=\"0\"></playlists>", true));
  EXPECT_EQ(parse(ml.path().string()), json::array());
}

// An index naming one playlist file 10,000 times (by several spellings of its path) reads that
// file once; when the answer would pass the readers' limit it is refused with a clear error.
TEST(WinampLibrary, OnePlaylistFileNamedManyTimes) {
  TempFolder ml;
  write_file(ml / "lista.m3u", "#EXTM3U\n#EXTINF:215,Uno\nC:\\musica\\uno.mp3\n");
  std::string big = "#EXTM3U\n";
  for (int i = 0; i < 1000; ++i) big += "#EXTINF:1,t\n/m/" + std::string(1000, 'a') + "\n";
  write_file(ml / "grande.m3u", big);
  auto index_naming = [&](const std::vector<std::string>& files) {
    std::u16string text = u"<playlists>";
    for (const std::string& file : files) {
      text +=
          u"<playlist filename=\"" + std::u16string(file.begin(), file.end()) + u"\" title=\"L\"/>";
    }
    return utf16le(text + u"</playlists>", true);
  };
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) {
    names.push_back(i % 3 == 0 ? "lista.m3u" : i % 3 == 1 ? "./lista.m3u" : ml / "lista.m3u");
  }
  write_file(ml / "playlists.xml", index_naming(names));

  kir::testing::FolderWatch watch(ml.path().string());
  const json answer = parse(ml.path().string());
  const auto events = watch.events();
  ASSERT_EQ(answer.size(), 10000u);
  const json one = {
      {"title", "L"},
      {"tracks",
       {{{"name", "Uno"}, {"duracion_segundos", 215}, {"ruta_archivo", "C:\\musica\\uno.mp3"}}}}};
  EXPECT_EQ(answer.front(), one);
  EXPECT_EQ(answer.back(), one);
  EXPECT_EQ(kir::testing::FolderWatch::count(events, "lista.m3u", IN_OPEN), 1u);

  // Files named in turn: each entry still takes its own file's tracks, also after a file's last
  // entry let them go.
  write_file(ml / "playlists.xml",
             index_naming({"lista.m3u", "grande.m3u", "lista.m3u", "falta.m3u", "grande.m3u"}));
  const json turns = parse(ml.path().string());
  ASSERT_EQ(turns.size(), 5u);
  EXPECT_EQ(turns[0], one);
  EXPECT_EQ(turns[2], one);
  EXPECT_EQ(turns[3]["tracks"], json::array());
  EXPECT_EQ(turns[1]["tracks"].size(), 1000u);
  EXPECT_EQ(turns[4], turns[1]);
  EXPECT_EQ(turns[1]["tracks"][999]["ruta_archivo"], "/m/" + std::string(1000, 'a'));

  write_file(ml / "playlists.xml", index_naming(std::vector<std::string>(10000, "grande.m3u")));
  kir::Outcome outcome =
      call_command("parse_winamp_library", {{"mlFolderPath", ml.path().string()}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "No se pudo leer playlists.xml: la respuesta pasaría de 256 MB");
}

}  // namespace
