// parse_winamp_library on media-library folders that the tests write: UTF-16 indexes with and
// without their mark, M3U playlist files in UTF-8 and in a single-byte code page.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "command_call.hpp"
#include "commands/winamp_text.hpp"
#include "folder_watch.hpp"
#include "unprivileged.hpp"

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

// The answer's text for one playlist file's lines, exactly as written: the escapes are those of
// the JSON writer, and each rule of the lines holds also where it straddles the blocks the file
// is read in (1 MiB).
TEST(WinampLibrary, WritesEachPlaylistFilesTracksExactly) {
  TempFolder ml;
  write_file(ml / "playlists.xml",
             utf16le(u"<playlists><playlist filename=\"l.m3u\" title=\"L\"/></playlists>", true));
  auto answer_for = [&](const std::string& playlist) {
    write_file(ml / "l.m3u", playlist);
    kir::Outcome outcome =
        call_command("parse_winamp_library", {{"mlFolderPath", ml.path().string()}});
    return outcome.ok ? outcome.raw_json : "error: " + outcome.error;
  };
  auto track = [](const std::string& name, uint64_t seconds, const std::string& path) {
    return "{\"name\":\"" + name + "\",\"duracion_segundos\":" + std::to_string(seconds) +
           ",\"ruta_archivo\":\"" + path + "\"}";
  };
  auto tracks = [](const std::vector<std::string>& each) {
    std::string text = "[{\"title\":\"L\",\"tracks\":[";
    for (size_t i = 0; i < each.size(); ++i) text += (i > 0 ? "," : "") + each[i];
    return text + "]}]";
  };
  // A path line that ends `at` bytes after the start of the file (its line feed included).
  auto pad = [](size_t at) { return std::string(at - 1, 'p') + "\n"; };
  constexpr size_t kBlock = size_t(1) << 20;

  struct Case {
    const char* label;
    std::string playlist;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"escapes", "#EXTINF:7,a\"b\\c\td\x01\x1F\x7F\r\n\x08\x0C/m/\"x\"\\y\r\x02.mp3\r\r\n",
       tracks({track("a\\\"b\\\\c\\td\\u0001\\u001f\x7F", 7,
                     "\\b\\f/m/\\\"x\\\"\\\\y\\r\\u0002.mp3")})},
      {"every mark at the start, then a character that begins like one",
       "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBC\x80.mp3\n\xEF\xBB\xBF.mp3",
       tracks({track("", 0, "\xEF\xBC\x80.mp3"), track("", 0, "\xEF\xBB\xBF.mp3")})},
      {"seconds",
       "#EXTINF:0000000000000000000000000000012 ,a\n1\n#EXTINF:+-5,b\n2\n"
       "#EXTINF:9223372036854775807,c\n3\n#EXTINF:9223372036854775808,d\n4\n"
       "#EXTINF:\t+8\r,e\n5\n#EXTINF:+ 8,f\n6\n#EXTINF:8 8,g\n7\n",
       tracks({track("a", 12, "1"), track("b", 0, "2"), track("c", 9223372036854775807ull, "3"),
               track("d", 0, "4"), track("e", 8, "5"), track("f", 0, "6"), track("g", 0, "7")})},
      {"descriptions replaced, kept past comments, and unused at the end",
       "#EXTINF:1,uno\n#EXTINF:2\n#EXTM3U\n# nota\n\r\r\n\ra.mp3\n#EXTINF:3,tres\n# nota\nb\n"
       "#EXTINF:4,sin ruta",
       tracks({track("", 0, "\\ra.mp3"), track("tres", 3, "b")})},
      {"lines that only begin like the markers",
       "#EXTINF\n#EXTINF\r:1,x\nc\n#EXTM3\r\nd\n#EXTINF:5,cinco\n#EXTM3Ux\ne",
       tracks({track("", 0, "c"), track("", 0, "d"), track("cinco", 5, "e")})},
      {"not UTF-8: no tracks", "#EXTINF:1,a\nb.mp3\n\xC3(", tracks({})},
      {"a character cut at the end: no tracks", "b.mp3\n\xE2\x82", tracks({})},
      {"an \"#EXTINF:\" across two blocks", pad(kBlock - 3) + "#EXTINF:9,nueve\nz",
       tracks({track("", 0, std::string(kBlock - 4, 'p')), track("nueve", 9, "z")})},
      {"a character across two blocks",
       pad(kBlock - 5) + "\xC3\xB1"
                         "a\n",
       tracks({track("", 0, std::string(kBlock - 6, 'p')), track("", 0,
                                                                 "\xC3\xB1"
                                                                 "a")})},
      {"carriage returns across two blocks", pad(kBlock - 3) + "ab\r\r\nc",
       tracks({track("", 0, std::string(kBlock - 4, 'p')), track("", 0, "ab"), track("", 0, "c")})},
      {"a broken character across two blocks", pad(kBlock - 1) + "\xC3", tracks({})},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_for(c.playlist), c.answer) << c.label;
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
  // An index larger than any library's (sparse) is refused before it is read.
  write_file(ml / "playlists.xml", "");
  std::filesystem::resize_file(ml / "playlists.xml", (uint64_t(64) << 20) + 1);
  outcome = call_command("parse_winamp_library", {{"mlFolderPath", missing}});
  EXPECT_EQ(outcome.error,
            "No se pudo leer playlists.xml: el archivo pasa de 64 MiB, más de lo que ocupa el "
            "índice de cualquier biblioteca");
  // An index without playlist entries answers no playlist.
  write_file(ml / "playlists.xml", utf16le(u"<playlists playlists=\"0\"></playlists>", true));
  EXPECT_EQ(parse(ml.path().string()), json::array());
  // A file name holding a NUL names no file, not the text before the NUL: that playlist has no
  // tracks, and the same name without the NUL still reads its file.
  write_file(ml / "a.m3u", "#EXTM3U\n/musica/uno.mp3\n");
  const std::u16string with_nul = std::u16string(u"<playlists><playlist filename=\"a.m3u") + u'\0' +
                                  u"../../etc/passwd\" title=\"Nul\"/>" +
                                  u"<playlist filename=\"a.m3u\" title=\"Bien\"/></playlists>";
  write_file(ml / "playlists.xml", utf16le(with_nul, true));
  EXPECT_EQ(
      parse(ml.path().string()),
      (json{{{"title", "Nul"}, {"tracks", json::array()}},
            {{"title", "Bien"},
             {"tracks",
              {{{"name", ""}, {"duracion_segundos", 0}, {"ruta_archivo", "/musica/uno.mp3"}}}}}}));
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

// The size of this process's address space in bytes.
uint64_t address_space() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

// Playlist files whose answer would pass 256 MB are refused, before they are read when the file
// alone is larger than what is left and while they are read otherwise, each in a process whose
// memory may grow by 512 MiB only; a large playlist within the limit is answered there whole.
// The large files are sparse: they cost no disk, and their zeros read as one long line.
TEST(WinampLibrary, RefusesPastTheAnswerLimitWithinHalfAGigabyte) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves its shadow memory, so no limit of the address "
                  "space can be set here";
#else
  TempFolder ml;
  auto sparse = [&](const std::string& name, uint64_t size) {
    write_file(ml / name, "#EXTM3U\n");
    std::filesystem::resize_file(ml / name, size);
  };
  sparse("256mib.m3u", uint64_t(256) << 20);
  sparse("1gib.m3u", uint64_t(1) << 30);
  sparse("200mib.m3u", uint64_t(200) << 20);  // one line of zeros, each "\u0000" in the answer
  std::string letters;
  for (int i = 0; i < (6 << 20); ++i) letters += "a\n";  // 6 Mi tracks of one letter: 330 MB
  write_file(ml / "letters.m3u", letters);
  std::string paths;
  for (int i = 0; i < 40000; ++i) paths += "/musica/" + std::string(1000, 'x') + ".mp3\n";
  write_file(ml / "large.m3u", paths);  // 40 MB, answered as 42 MB
  write_file(ml / "small.m3u", "#EXTINF:3,Uno\nuno.mp3\n");

  const std::string too_large = "No se pudo leer playlists.xml: la respuesta pasaría de 256 MB";
  const std::pair<const char*, std::string> cases[] = {
      {"256mib.m3u", too_large},  {"1gib.m3u", too_large},       {"200mib.m3u", too_large},
      {"letters.m3u", too_large}, {"large.m3u", "40000 tracks"},
  };
  for (const auto& [file, expected] : cases) {
    write_file(ml / "playlists.xml",
               utf16le(u"<playlists><playlist filename=\"small.m3u\" title=\"S\"/>"
                       u"<playlist filename=\"" +
                           std::u16string(file, file + std::strlen(file)) +
                           u"\" title=\"L\"/></playlists>",
                       true));
    std::optional<std::string> answer = kir_test::in_child_process(
        [] {
          const rlim_t room = rlim_t(address_space() + (uint64_t(512) << 20));
          struct rlimit limit = {room, room};
          return ::setrlimit(RLIMIT_AS, &limit) == 0;
        },
        [&] {
          kir::Outcome outcome =
              call_command("parse_winamp_library", {{"mlFolderPath", ml.path().string()}});
          if (!outcome.ok) return outcome.error;
          size_t count = 0;
          const std::string& text = outcome.raw_json;
          for (size_t at = text.find("\"ruta_archivo\""); at != std::string::npos;
               at = text.find("\"ruta_archivo\"", at + 1)) {
            ++count;
          }
          // The small playlist's track, and the large one's last path whole.
          const std::string last = "\"/musica/" + std::string(1000, 'x') + ".mp3\"}]}]";
          if (text.size() < last.size() ||
              text.compare(text.size() - last.size(), last.size(), last) != 0) {
            return std::string("the answer ends otherwise");
          }
          return std::to_string(count - 1) + " tracks";
        });
    ASSERT_TRUE(answer.has_value()) << file;
    EXPECT_EQ(*answer, expected) << file;
  }
#endif
}

}  // namespace
