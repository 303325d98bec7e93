// scan_music_folder on real MP3 and M4A files that the tests write with ffmpeg; the ID3v1-only
// and APE-only files are tagged by TagLib itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>

#include "command_call.hpp"
#include "commands/music_text.hpp"
#include "folder_watch.hpp"
#include "headless_process.hpp"
#include "unprivileged.hpp"

using kir::json;
using kir::testing::answer_value;
using kir::testing::call_command;
using kir::testing::TempFolder;
using kir::testing::write_file;

namespace {

bool have_ffmpeg() {
  return std::system("ffmpeg -hide_banner -loglevel error -version > /dev/null 2>&1") == 0;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Writes a tone of `seconds` with ffmpeg, MP3 or M4A by `format`, with the given tag items
// (none: no tag at all).
void encode(const std::string& out, double seconds, const std::string& format,
            const std::vector<std::pair<std::string, std::string>>& tags = {},
            const std::string& options = "") {
  std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:"
      "sample_rate=22050:duration=" +
      std::to_string(seconds) + " -ac 1 -threads 1 -map_metadata -1 -fflags +bitexact ";
  for (const auto& [key, value] : tags) command += "-metadata " + quoted(key + "=" + value) + " ";
  if (format == "mp3") {
    command += "-c:a libmp3lame -b:a 48k -write_id3v1 0 ";
    command += tags.empty() ? "-id3v2_version 0 " : "-id3v2_version 3 ";
    command += options + "-f mp3 ";
  } else {
    command += "-c:a aac -b:a 48k -f ipod ";
  }
  command += quoted(out);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

json scan(const std::string& folder) {
  return answer_value(call_command("scan_music_folder", {{"path", folder}}));
}

// The records by file name (the last part of ruta_archivo).
std::map<std::string, json> by_name(const json& records) {
  std::map<std::string, json> named;
  for (const json& record : records) {
    std::string path = record["ruta_archivo"];
    named[path.substr(path.rfind('/') + 1)] = record;
  }
  return named;
}

class MusicScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is needed to write the audio fixtures";
  }
  TempFolder folder_;
};

TEST_F(MusicScanTest, ReadsEachTagKindAndListsOnlyAudioFiles) {
  const TempFolder& f = folder_;
  encode(f / "id3v2.mp3", 3, "mp3",
         {{"title", " Agua "},
          {"artist", "Lía"},
          {"album", "Mar"},
          {"genre", "Folk"},
          {"comment", "  "}});
  encode(f / "notag.mp3", 3, "mp3");
  encode(f / "blank.MP3", 3, "mp3", {{"title", "   "}, {"artist", "  "}});
  encode(f / "tagged.m4a", 3, "m4a", {{"title", "Sol"}, {"artist", "Ana"}, {"date", "2019"}});
  encode(f / "plain.M4a", 3, "m4a");
  // ID3v1 only and APE only, written by TagLib onto untagged MP3 files.
  encode(f / "v1.mp3", 3, "mp3");
  encode(f / "ape.mp3", 3, "mp3");
  {
    TagLib::MPEG::File v1((f / "v1.mp3").c_str());
    v1.ID3v1Tag(true)->setTitle("Uno");
    v1.ID3v1Tag(true)->setArtist("Viejo");
    ASSERT_TRUE(v1.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone, TagLib::ID3v2::v4,
                        TagLib::File::DoNotDuplicate));
    TagLib::MPEG::File ape((f / "ape.mp3").c_str());
    ape.APETag(true)->setTitle("Ape");
    ape.APETag(true)->setAlbum("Disco");
    ASSERT_TRUE(ape.save(TagLib::MPEG::File::APE, TagLib::File::StripNone, TagLib::ID3v2::v4,
                         TagLib::File::DoNotDuplicate));
  }
  // Not audio, or not listed.
  write_file(f / "x.mp3", "solo texto, ningún audio\n");
  write_file(f / ".mp3", "nombre sin extensión");
  write_file(f / "z.mp3.bak", "copia");
  write_file(f / "video.mp4", "no");
  std::filesystem::create_directory(f.path() / "d.mp3");
  encode(f / "d.mp3/inside.mp3", 1, "mp3");
  // A name that is not UTF-8 is left out rather than answered as a path that names no file, and
  // the log says so; folders and other files with such names are not audio, and go unmentioned.
  encode(f / "caf\xE9.mp3", 1, "mp3");
  std::filesystem::create_directory(f.path() / "carpeta\xE9.mp3");
  write_file(f / "nota\xE9.txt", "texto");

  ::testing::internal::CaptureStderr();
  json records = scan(f.path().string());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[scan_music_folder] archivo omitido: su nombre no es UTF-8 válido: " +
                (f.path() / "caf\xEF\xBF\xBD.mp3").string() + "\n");
  auto named = by_name(records);
  std::vector<std::string> names;
  for (const auto& [name, record] : named) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ape.mp3", "blank.MP3", "id3v2.mp3", "notag.mp3",
                                             "plain.M4a", "tagged.m4a", "v1.mp3", "x.mp3"}));

  struct Expected {
    const char* file;
    json nombre, artista;
    const char* tipo;
    const char* info;
    uint32_t seconds;
  };
  const Expected table[] = {
      {"id3v2.mp3", " Agua ", "Lía", "mp3", "Mar\nFolk", 3},
      {"notag.mp3", "notag", nullptr, "mp3", "", 3},
      {"blank.MP3", "blank", nullptr, "mp3", "", 3},
      {"tagged.m4a", "Sol", "Ana", "m4a", "2019", 3},
      {"plain.M4a", "plain", nullptr, "m4a", "", 3},
      {"v1.mp3", "Uno", "Viejo", "mp3", "", 3},
      {"ape.mp3", "Ape", nullptr, "mp3", "Disco", 3},
      {"x.mp3", "x", nullptr, "mp3", "", 0},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.file);
    const json& r = named[e.file];
    EXPECT_EQ(r["nombre"], e.nombre);
    EXPECT_EQ(r["artista"], e.artista);
    EXPECT_EQ(r["tipo"], e.tipo);
    EXPECT_EQ(r["info_archivo"], e.info);
    EXPECT_EQ(r["duracion_segundos"], e.seconds);
    EXPECT_EQ(r["duracion"], kir::commands::duration_text(e.seconds));
    EXPECT_EQ(r["ruta_archivo"], (f.path() / e.file).string());
  }
  // The keys in their order, and a fresh v4 uuid per record.
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  auto ordered = kir::ordered_json::parse(
      call_command("scan_music_folder", {{"path", f.path().string()}}).value.dump());
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"nombre", "artista", "duracion", "duracion_segundos",
                                            "ruta_archivo", "tipo", "uuid", "info_archivo"}));
  json again = by_name(scan(f.path().string()))["id3v2.mp3"];
  EXPECT_TRUE(std::regex_match(std::string(again["uuid"]), v4));
  EXPECT_NE(again["uuid"], named["id3v2.mp3"]["uuid"]);
  again.erase("uuid");
  json first = named["id3v2.mp3"];
  first.erase("uuid");
  EXPECT_EQ(again, first);
}

TEST_F(MusicScanTest, DurationsAreWholeSecondsTruncated) {
  encode(folder_ / "short.mp3", 0.9, "mp3");
  encode(folder_ / "minute.m4a", 59, "m4a");
  auto named = by_name(scan(folder_.path().string() + "/"));
  EXPECT_EQ(named["short.mp3"]["duracion"], "00:00");
  EXPECT_EQ(named["short.mp3"]["duracion_segundos"], 0);
  EXPECT_EQ(named["minute.m4a"]["duracion"], "00:59");
  EXPECT_EQ(named["minute.m4a"]["duracion_segundos"], 59);
  // A folder path that ends in "/" gets no second one.
  EXPECT_EQ(named["short.mp3"]["ruta_archivo"], folder_ / "short.mp3");
}

// The scan opens each song once and only for reading: a watch on the folder sees each file
// opened and closed, never closed after writing, and the answer is what the tags say.
TEST_F(MusicScanTest, OpensEachSongOnceOnlyForReading) {
  encode(folder_ / "leido.mp3", 2, "mp3", {{"title", "Leído"}, {"artist", "Ana"}});
  encode(folder_ / "leido.m4a", 2, "m4a", {{"title", "Otro"}});
  // Long enough that its middle lies beyond the frame search, and with no header giving the
  // length: the duration comes from the first and the last audio frame.
  encode(folder_ / "largo.mp3", 600, "mp3", {}, "-write_xing 0 ");
  kir::testing::FolderWatch watch(folder_.path().string());
  auto named = by_name(scan(folder_.path().string()));
  const auto events = watch.events();
  for (const char* file : {"leido.mp3", "leido.m4a"}) {
    EXPECT_EQ(kir::testing::FolderWatch::count(events, file, IN_OPEN), 1u) << file;
    EXPECT_EQ(kir::testing::FolderWatch::count(events, file, IN_CLOSE_NOWRITE), 1u) << file;
    EXPECT_EQ(kir::testing::FolderWatch::count(events, file, IN_CLOSE_WRITE), 0u) << file;
    EXPECT_EQ(named[file]["duracion_segundos"], 2) << file;
  }
  EXPECT_EQ(named["leido.mp3"]["nombre"], "Leído");
  EXPECT_EQ(named["leido.mp3"]["artista"], "Ana");
  EXPECT_EQ(named["leido.m4a"]["nombre"], "Otro");
  EXPECT_EQ(named["largo.mp3"]["duracion_segundos"], 600);
}

std::string be32(uint32_t v) {
  return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// An ID3v2.3 frame; a text frame holds Latin-1 text.
std::string id3_frame(const std::string& id, const std::string& body) {
  return id + be32(uint32_t(body.size())) + std::string(2, '\0') + body;
}
std::string text_frame(const std::string& id, const std::string& text) {
  return id3_frame(id, std::string(1, '\0') + text);
}
// An ID3v2.3 tag holding `frames`.
std::string id3_tag(const std::string& frames) {
  const uint32_t n = uint32_t(frames.size());
  std::string header = "ID3\x03";
  header += std::string(2, '\0');
  for (int shift : {21, 14, 7, 0}) header.push_back(char((n >> shift) & 0x7F));
  return header + frames;
}
// Chapter frames nested `depth` deep, the innermost holding `inner`. Written outside in.
std::string nested_chapters(size_t depth, const std::string& inner) {
  std::string out;
  out.reserve(depth * 28 + inner.size());
  for (size_t level = 0; level < depth; ++level) {
    const uint32_t length = uint32_t(28 * (depth - level) + inner.size());
    out += "CHAP" + be32(length - 10) + std::string(2, '\0') + std::string("c\0", 2) +
           std::string(16, '\0');
  }
  return out + inner;
}

// Boxes nested `depth` deep, every one a movie box.
std::string nested_boxes(size_t depth) {
  std::string out;
  out.reserve(depth * 8);
  for (size_t level = 0; level < depth; ++level)
    out += be32(uint32_t(8 * (depth - level))) + "moov";
  return out;
}

// Files that would end the host (nesting deeper than the tag reader's stack), keep it busy for
// minutes (a gigabyte of zeros) or for ever (a link to an endless file of /proc) are answered at
// once through the headless host, which then answers the next request. The audio of an MP3
// whose chapters nest too deep still gives its duration; a file with sound chapters keeps its
// tag.
TEST_F(MusicScanTest, HostileFilesAnswerAndTheHostLivesOn) {
  const TempFolder& f = folder_;
  encode(f / "tono.mp3", 3, "mp3");
  std::string audio;
  {
    std::ifstream in(f / "tono.mp3", std::ios::binary);
    audio.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove(f / "tono.mp3");
  write_file(f / "capitulos.mp3", id3_tag(text_frame("TIT2", "Profundo") +
                                          nested_chapters(30000, text_frame("TIT2", "x"))) +
                                      audio);
  const std::string toc = id3_frame("CTOC", std::string("toc\0\x03\x01"
                                                        "ch1\0",
                                                        10) +
                                                text_frame("TIT2", "Indice"));
  const std::string chapter = id3_frame(
      "CHAP", std::string("ch1\0", 4) + std::string(16, '\0') + text_frame("TIT2", "Primero"));
  write_file(f / "indice.mp3",
             id3_tag(text_frame("TIT2", "Con capitulos") + toc + chapter) + audio);
  write_file(f / "cajas.m4a", std::string("\0\0\0\x10"
                                          "ftypM4A ",
                                          12) +
                                  std::string(4, '\0') + nested_boxes(60000));
  { std::ofstream zeros(f / "ceros.mp3", std::ios::binary); }
  std::filesystem::resize_file(f / "ceros.mp3", uintmax_t(1) << 30);  // sparse: no disk used
  std::filesystem::create_symlink("/proc/self/pagemap", f.path() / "pagemap.mp3");
  std::filesystem::create_symlink("/proc/self/status", f.path() / "estado.m4a");
  std::filesystem::create_symlink("/sys/kernel/mm/transparent_hugepage/enabled",
                                  f.path() / "sistema.mp3");

  kir_test::HeadlessProcess host({KIR_HEADLESS_PATH, "--data-dir", f / "datos"}, {});
  json answer = host.invoke("scan_music_folder", {{"path", f.path().string()}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump().substr(0, 300);
  std::map<std::string, std::pair<std::string, int>> listed;  // name to nombre and seconds
  for (const auto& [file, record] : by_name(answer["ok"])) {
    listed[file] = {record["nombre"].get<std::string>(), record["duracion_segundos"].get<int>()};
  }
  EXPECT_EQ(listed, (std::map<std::string, std::pair<std::string, int>>{
                        {"capitulos.mp3", {"capitulos", 3}},
                        {"indice.mp3", {"Con capitulos", 3}},
                        {"cajas.m4a", {"cajas", 0}},
                        {"ceros.mp3", {"ceros", 0}}}));
  EXPECT_EQ(host.invoke("file_exists", {{"path", f / "indice.mp3"}}), (json{{"ok", true}}));
}

}  // namespace

TEST(MusicDurationText, MinutesBelowAnHourThenHours) {
  const std::pair<uint64_t, const char*> table[] = {{0, "00:00"},       {59, "00:59"},
                                                    {225, "03:45"},     {3599, "59:59"},
                                                    {3600, "01:00:00"}, {360000, "100:00:00"}};
  for (const auto& [seconds, text] : table) {
    EXPECT_EQ(kir::commands::duration_text(seconds), text) << seconds;
  }
}

TEST(MusicScanFailures, MissingFolderFileRelativePathAndEmptyFolder) {
  TempFolder folder;
  write_file(folder / "a.txt", "x");
  std::filesystem::create_directory(folder.path() / "sub");
  const std::string missing = folder / "nada";
  const std::pair<std::string, std::string> failures[] = {
      {missing, "La carpeta no existe o no es accesible: " + missing},
      {folder / "a.txt", "La carpeta no existe o no es accesible: " + (folder / "a.txt")},
      {"musica/rel", "La ruta no es absoluta: musica/rel"},
  };
  for (const auto& [path, error] : failures) {
    kir::Outcome outcome = call_command("scan_music_folder", {{"path", path}});
    EXPECT_FALSE(outcome.ok) << path;
    EXPECT_EQ(outcome.error, error);
  }
  EXPECT_EQ(scan(folder.path().string()), json::array());
  EXPECT_FALSE(call_command("scan_music_folder", {{"path", 5}}).ok);
}

TEST(MusicScanFailures, UnreadableFolderAnswersTheSystemText) {
  // As the user nobody, so that the permission holds when the tests run as root.
  TempFolder folder;
  ::chmod(folder.path().c_str(), 0755);
  std::filesystem::create_directory(folder.path() / "closed");
  write_file(folder / "closed/a.mp3", "x");
  ::chmod((folder / "closed").c_str(), 0);
  std::optional<std::string> error = kir_test::as_unprivileged_user([&] {
    kir::Outcome outcome = call_command("scan_music_folder", {{"path", folder / "closed"}});
    return outcome.ok ? std::string("ok") : outcome.error;
  });
  ::chmod((folder / "closed").c_str(), 0700);
  if (!error) GTEST_SKIP() << "cannot run as the user nobody here";
  EXPECT_EQ(*error, "Permission denied (os error 13)");
}

// What counts as a music file of the folder: regular files by their names, links by what they
// lead to, named by the link's own path. The files hold no audio, so no encoder is needed.
TEST(MusicScanEntries, LinksPipesAndNamesBeyondAscii) {
  TempFolder folder;
  write_file(folder / "canción ñandú.mp3", "sin audio");
  std::filesystem::create_directory(folder.path() / "discos");
  write_file(folder / "discos/lejos.m4a", "sin audio");
  std::filesystem::create_symlink("canción ñandú.mp3", folder.path() / "enlace.MP3");
  std::filesystem::create_symlink(folder / "discos/lejos.m4a", folder.path() / "afuera.m4a");
  std::filesystem::create_symlink("discos", folder.path() / "carpeta.mp3");
  std::filesystem::create_symlink("no-existe.mp3", folder.path() / "roto.mp3");
  ASSERT_EQ(::mkfifo((folder / "tubo.mp3").c_str(), 0600), 0);

  json records = scan(folder.path().string());
  std::map<std::string, std::string> listed;  // file name to nombre
  for (const json& record : records) {
    std::string path = record["ruta_archivo"];
    EXPECT_EQ(path.substr(0, folder.path().string().size() + 1), folder.path().string() + "/");
    listed[path.substr(path.rfind('/') + 1)] = record["nombre"];
    EXPECT_EQ(record["duracion_segundos"], 0) << path;
  }
  EXPECT_EQ(listed, (std::map<std::string, std::string>{{"afuera.m4a", "afuera"},
                                                        {"canción ñandú.mp3", "canción ñandú"},
                                                        {"enlace.MP3", "enlace"}}));
}
