// scan_music_folder on real MP3 and M4A files that the tests write with ffmpeg; the ID3v1-only
// and APE-only files are tagged by TagLib itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <thread>
#include <tuple>

#include "command_call.hpp"
#include "commands/commands.hpp"
#include "commands/music_text.hpp"
#include "commands/tag_reader_client.hpp"
#include "commands/tag_reader_wire.hpp"
#include "core/files.hpp"
#include "core/tag_reader_process.hpp"
#include "core/utf8.hpp"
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
  EXPECT_EQ(keys,
            (std::vector<std::string>{"nombre", "artista", "duracion", "duracion_segundos",
                                      "ruta_archivo", "tipo", "uuid", "info_archivo", "sin_leer"}));
  for (const json& record : ordered) EXPECT_EQ(record["sin_leer"], false) << record.dump();
  json again = by_name(scan(f.path().string()))["id3v2.mp3"];
  EXPECT_TRUE(std::regex_match(std::string(again["uuid"]), v4));
  EXPECT_NE(again["uuid"], named["id3v2.mp3"]["uuid"]);
  again.erase("uuid");
  json first = named["id3v2.mp3"];
  first.erase("uuid");
  EXPECT_EQ(again, first);
}

// A tag of texts far longer than any title or comment (here 400 KB of "á" and 1 MiB of "c") is
// listed with each text cut to its first 64 KiB at a character's start: still UTF-8, still the
// song's own words.
TEST_F(MusicScanTest, LongTagTextsAreCutAtACharacter) {
  const TempFolder& f = folder_;
  encode(f / "largo.mp3", 1, "mp3");
  std::string title;
  for (int i = 0; i < 200000; ++i) title += "\xC3\xA1";
  {
    TagLib::MPEG::File song((f / "largo.mp3").c_str());
    song.ID3v2Tag(true)->setTitle(TagLib::String(title, TagLib::String::UTF8));
    song.ID3v2Tag(true)->setComment(TagLib::String(std::string(1 << 20, 'c')));
    ASSERT_TRUE(song.save(TagLib::MPEG::File::ID3v2));
  }
  const json record = by_name(scan(f.path().string()))["largo.mp3"];
  const std::string nombre = record["nombre"];
  EXPECT_EQ(nombre.size(), size_t(64) << 10);
  EXPECT_EQ(title.compare(0, nombre.size(), nombre), 0);
  EXPECT_TRUE(kir::is_valid_utf8(nombre));
  EXPECT_LE(std::string(record["info_archivo"]).size(), size_t(64) << 10);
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
// A size of four bytes: synchsafe (7 bits a byte) as ID3v2.4 and later write frame sizes, else
// big-endian.
std::string size_field(uint32_t v, bool synchsafe) {
  if (!synchsafe) return be32(v);
  std::string out;
  for (int shift : {21, 14, 7, 0}) out.push_back(char((v >> shift) & 0x7F));
  return out;
}
// An ID3v2 tag (version 2.3 unless told) holding `frames`.
std::string id3_tag(const std::string& frames, char version = 3, char flags = 0) {
  return std::string("ID3") + version + '\0' + flags + size_field(uint32_t(frames.size()), true) +
         frames;
}
// Chapter frames nested `depth` deep, the innermost holding `inner`. Written outside in.
std::string nested_chapters(size_t depth, const std::string& inner, bool synchsafe = false) {
  std::string out;
  out.reserve(depth * 28 + inner.size());
  for (size_t level = 0; level < depth; ++level) {
    const uint32_t length = uint32_t(28 * (depth - level) + inner.size());
    out += "CHAP" + size_field(length - 10, synchsafe) + std::string(2, '\0') +
           std::string("c\0", 2) + std::string(16, '\0');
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

// The bytes of a tone of 3 s, MP3 without tags, to put after a crafted tag.
std::string tone_bytes(const TempFolder& f) {
  encode(f / "tono.mp3", 3, "mp3");
  std::ifstream in(f / "tono.mp3", std::ios::binary);
  std::string audio(std::istreambuf_iterator<char>(in), {});
  in.close();
  std::filesystem::remove(f / "tono.mp3");
  return audio;
}

// Songs crafted to end a tag reader that trusts them, each with the name it is written under:
// chapter frames nested 30,000 deep in an ID3v2 tag of version 5 (read as 2.4), in a 2.3 tag
// after 64 zero bytes, and after a 2.3 extended header whose size of 10 counts its own four
// bytes (each tag followed by `audio`); boxes nested 200,000 deep (120,000 deep with 64-bit
// lengths), each declaring a length past the end of the file; and a box running past the end
// that holds 3 million empty boxes (25 MB).
std::vector<std::string> write_crafted(const TempFolder& f, const std::string& audio) {
  const std::string deep = nested_chapters(30000, text_frame("TIT2", "x"));
  write_file(f / "version5.mp3",
             id3_tag(nested_chapters(30000, text_frame("TIT2", "x"), true), 5) + audio);
  write_file(f / "tras_ceros.mp3", std::string(64, '\0') + id3_tag(deep) + audio);
  const std::string extended = be32(10) + std::string(6, '\0');
  write_file(f / "extendida.mp3", id3_tag(extended + deep, 3, '\x40') + audio);

  const std::string ftyp = std::string(
                               "\0\0\0\x10"
                               "ftypM4A ",
                               12) +
                           std::string(4, '\0');
  std::string boxes = ftyp;
  const size_t depth = 200000;
  boxes.reserve(ftyp.size() + depth * 8);
  for (size_t level = 0; level < depth; ++level) {
    boxes += be32(uint32_t(8 * (depth - level) + 8)) + "moov";
  }
  write_file(f / "profundas.m4a", boxes);
  std::string wide = ftyp;
  const size_t wide_depth = 120000;
  wide.reserve(ftyp.size() + wide_depth * 16);
  for (size_t level = 0; level < wide_depth; ++level) {
    const uint64_t length = 16 * (wide_depth - level) + 16;
    wide += be32(1) + "moov" + be32(uint32_t(length >> 32)) + be32(uint32_t(length));
  }
  write_file(f / "anchas.m4a", wide);
  std::string empty = be32(0x10000000) + "moov";
  empty.reserve(8 + size_t(3000000) * 8);
  for (int i = 0; i < 3000000; ++i) empty += be32(8) + "free";
  write_file(f / "vacias.m4a", empty);
  return {"version5.mp3",  "tras_ceros.mp3", "extendida.mp3",
          "profundas.m4a", "anchas.m4a",     "vacias.m4a"};
}

// Good songs of each kind, with the title each is listed under.
std::map<std::string, std::string> write_good(const TempFolder& f) {
  encode(f / "bueno.mp3", 3, "mp3", {{"title", "Canción buena"}, {"artist", "Ana"}});
  encode(f / "cuarta.mp3", 3, "mp3", {{"title", "Cuarta"}, {"artist", "Ana"}}, "-id3v2_version 4 ");
  encode(f / "bueno.m4a", 3, "m4a", {{"title", "Sol"}, {"artist", "Ana"}});
  return {{"bueno.mp3", "Canción buena"}, {"cuarta.mp3", "Cuarta"}, {"bueno.m4a", "Sol"}};
}

// What the scan listed, by file name: title, artist, seconds and the further tag text.
using Listed = std::map<std::string, std::tuple<std::string, json, int, std::string>>;
Listed listed_of(const json& records) {
  Listed listed;
  for (const auto& [file, r] : by_name(records)) {
    listed[file] = {r["nombre"].get<std::string>(), r["artista"], r["duracion_segundos"].get<int>(),
                    r["info_archivo"].get<std::string>()};
  }
  return listed;
}

// The songs crafted to end a reader that trusts them, in one folder with good songs,
// through the headless host: our checks in front of TagLib see each for what it is, so the
// reader never dies (the log says nothing); the good songs keep their tags, the crafted ones are
// listed without, an MP3 still with its audio's length; and the host answers on.
TEST_F(MusicScanTest, CraftedSongsBesideGoodOnesThroughTheHost) {
  const TempFolder& f = folder_;
  const std::string audio = tone_bytes(f);
  const std::vector<std::string> crafted = write_crafted(f, audio);
  const std::map<std::string, std::string> good = write_good(f);

  ::testing::internal::CaptureStderr();
  json answer;
  {
    kir_test::HeadlessProcess host({KIR_HEADLESS_PATH, "--data-dir", f / "datos"}, {});
    answer = host.invoke("scan_music_folder", {{"path", f.path().string()}});
    EXPECT_EQ(host.invoke("file_exists", {{"path", f / "bueno.mp3"}}), (json{{"ok", true}}));
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.contains("ok")) << answer.dump().substr(0, 300);
  Listed expected;
  for (const auto& [file, title] : good) expected[file] = {title, "Ana", 3, ""};
  for (const std::string& file : crafted) {
    const bool mp3 = file.ends_with(".mp3");
    expected[file] = {file.substr(0, file.rfind('.')), nullptr, mp3 ? 3 : 0, ""};
  }
  EXPECT_EQ(listed_of(answer["ok"]), expected);
  EXPECT_EQ(log.find("lector de etiquetas"), std::string::npos) << log;
}

std::string unguarded_reader() {
  const std::string reader = kir::tag_reader::program_path();
  return reader.substr(0, reader.rfind('/') + 1) + "kir-tag-reader-unguarded";
}

// The same songs read by a tag reader without our checks in front of TagLib (built for this
// test): TagLib overflows its stack or works past the time allowed on each crafted one, which
// costs that song only. It is listed with the fallbacks and as one the reader could not answer
// for (`sin_leer`), the log says what happened, and a new reader reads the next song.
TEST_F(MusicScanTest, AReaderThatDiesOrHangsCostsThatSongOnly) {
  const TempFolder& f = folder_;
  const std::vector<std::string> crafted = write_crafted(f, tone_bytes(f));
  const std::map<std::string, std::string> good = write_good(f);
  kir::commands::TagReaderSettings settings{unguarded_reader(), std::chrono::milliseconds(1500)};

  ::testing::internal::CaptureStderr();
  const kir::Outcome outcome = kir::commands::scan_music_folder(f.path().string(), settings);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.ok) << outcome.error;
  Listed expected;
  for (const auto& [file, title] : good) expected[file] = {title, "Ana", 3, ""};
  for (const std::string& file : crafted) {
    expected[file] = {file.substr(0, file.rfind('.')), nullptr, 0, ""};
    SCOPED_TRACE(file);
    EXPECT_NE(log.find(" al leer " + (f / file) + "; el archivo se lista sin leer\n"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(listed_of(answer_value(outcome)), expected);
  for (const auto& [file, record] : by_name(answer_value(outcome))) {
    EXPECT_EQ(record["sin_leer"], !good.contains(file)) << file;
  }
  EXPECT_NE(log.find("[scan_music_folder] el lector de etiquetas terminó con "), std::string::npos)
      << log;
  EXPECT_NE(log.find("[scan_music_folder] el lector de etiquetas no respondió en 1500 ms al leer " +
                     (f / "vacias.m4a")),
            std::string::npos)
      << log;

  // In an order of our own, all queued at once (the reader is handed several songs ahead): after
  // each song that ends the reader, the songs after it go to a new reader, the good ones read
  // with their tags.
  kir::commands::SongTagReader reader(settings);
  const std::pair<const char*, const char*> order[] = {
      {"version5.mp3", nullptr}, {"bueno.mp3", "Canción buena"}, {"vacias.m4a", nullptr},
      {"bueno.m4a", "Sol"},      {"profundas.m4a", nullptr},     {"cuarta.mp3", "Cuarta"}};
  for (const auto& [file, title] : order) {
    const auto format = std::string_view(file).ends_with(".mp3") ? kir::commands::AudioFormat::mp3
                                                                 : kir::commands::AudioFormat::m4a;
    reader.add(std::make_unique<const kir::files::ReadOnlyFile>(f / file), f / file, format);
  }
  ::testing::internal::CaptureStderr();
  for (const auto& [file, title] : order) {
    SCOPED_TRACE(file);
    const kir::commands::AudioReading reading = reader.take();
    EXPECT_EQ(reading.readable, title != nullptr);
    EXPECT_EQ(reading.unanswered, title == nullptr);
    if (title != nullptr) {
      ASSERT_TRUE(reading.tag.has_value());
      EXPECT_EQ(reading.tag->title, title);
      EXPECT_EQ(reading.seconds, 3u);
    }
  }
  const std::string again = ::testing::internal::GetCapturedStderr();
  for (const char* file : {"version5.mp3", "vacias.m4a", "profundas.m4a"}) {
    EXPECT_NE(again.find(" al leer " + (f / file) + ";"), std::string::npos) << again;
  }
  EXPECT_EQ(reader.queued(), 0u);
}

// A reader that cannot be started fails the scan with one clear error, and no song is listed
// with the fallbacks as if its tags were unreadable: the reader missing, not executable, a file
// that is no program, a program that ends at once, and one that is not our reader (it does not
// greet as one). The log says the same once.
TEST_F(MusicScanTest, AReaderThatCannotStartFailsTheScan) {
  const TempFolder& f = folder_;
  write_good(f);
  const std::string bin = f / "lectores";
  std::filesystem::create_directory(bin);
  write_file(bin + "/no-ejecutable", "#!/bin/sh\nexit 0\n");
  ::chmod((bin + "/no-ejecutable").c_str(), 0600);
  write_file(bin + "/texto", "esto no es un programa\n");
  ::chmod((bin + "/texto").c_str(), 0700);
  write_file(bin + "/termina", "#!/bin/sh\nexit 3\n");
  ::chmod((bin + "/termina").c_str(), 0700);
  write_file(bin + "/otro", "#!/bin/sh\nprintf 'hola, soy otro programa' >&0\nsleep 2\n");
  ::chmod((bin + "/otro").c_str(), 0700);
  const struct {
    std::string program, why;
  } cases[] = {
      {bin + "/no-hay", "No such file or directory (os error 2)"},
      {bin + "/no-ejecutable", "Permission denied (os error 13)"},
      {bin + "/texto", "Exec format error (os error 8)"},
      {bin + "/termina", "terminó al iniciar con el código 3"},
      {bin + "/otro", "el programa no es el lector de etiquetas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    ::testing::internal::CaptureStderr();
    const kir::Outcome outcome = kir::commands::scan_music_folder(
        f.path().string(), kir::commands::TagReaderSettings{c.program});
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string text =
        "No se pudo iniciar el lector de etiquetas " + c.program + ": " + c.why;
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, text);
    EXPECT_EQ(log, "[scan_music_folder] " + text + "\n");
  }
  // A folder without songs starts no reader, so it answers as before: empty.
  const kir::Outcome empty = kir::commands::scan_music_folder(
      (f / "lectores"), kir::commands::TagReaderSettings{bin + "/no-hay"});
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(answer_value(empty), json::array());
}

}  // namespace

// The reader starts with the channel on standard input, nothing on standard output and no other
// descriptor of the host, not even one opened without close-on-exec. A stand-in reader (a shell
// script, since only a program of our choosing can report what it was given) lists its
// descriptors and ends without greeting as our reader: the scan then fails as for a reader that
// cannot start.
TEST(TagReaderProcess, InheritsNoDescriptorOfTheHost) {
  TempFolder folder;
  write_file(folder / "a.mp3", "sin audio");
  const std::string report = folder / "descriptores.txt";
  const std::string script = folder / "lector.sh";
  write_file(script, "#!/bin/sh\nexec ls -l /proc/self/fd > '" + report + "'\n");
  ::chmod(script.c_str(), 0700);
  const int leaked = ::open((folder / "a.mp3").c_str(), O_RDONLY);  // no O_CLOEXEC
  ASSERT_GE(leaked, 3);
  ::testing::internal::CaptureStderr();
  const kir::Outcome outcome = kir::commands::scan_music_folder(
      folder.path().string(),
      kir::commands::TagReaderSettings{script, kir::commands::kTimePerSong});
  const std::string log = ::testing::internal::GetCapturedStderr();
  ::close(leaked);
  EXPECT_EQ(outcome.error, "No se pudo iniciar el lector de etiquetas " + script +
                               ": terminó al iniciar con el código 0");
  std::ifstream in(report);
  std::map<int, std::string> descriptors;  // number to what it leads to
  for (std::string line; std::getline(in, line);) {
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const size_t number = line.rfind(' ', arrow - 1) + 1;
    descriptors[std::stoi(line.substr(number, arrow - number))] = line.substr(arrow + 4);
  }
  ASSERT_TRUE(descriptors.contains(0)) << "no listing in " << report;
  EXPECT_EQ(descriptors[0].rfind("socket:", 0), 0u) << descriptors[0];
  EXPECT_EQ(descriptors[1], report);  // the script's own redirection
  // 2 is the error stream; 3 is the listing's own handle on the folder, if any.
  for (const auto& [number, target] : descriptors) {
    EXPECT_TRUE(number <= 2 || (number == 3 && target.find("/fd") != std::string::npos))
        << number << " -> " << target;
  }
}

// The reader's answer comes from a process that has just parsed a file from outside: only an
// answer that is exactly one well-formed reading is taken.
TEST(TagReaderAnswer, OnlyAWholeWellFormedAnswerIsTaken) {
  using kir::commands::AudioReading;
  AudioReading tagged;
  tagged.readable = true;
  tagged.seconds = 225;
  tagged.tag = kir::commands::AudioTag{"Título", "Ana", "Mar", "2019", "Folk", ""};
  AudioReading plain;
  plain.readable = true;
  plain.seconds = 3;
  for (const AudioReading& reading : {tagged, plain, AudioReading{}}) {
    const std::optional<AudioReading> back =
        kir::commands::decode_reading(kir::commands::encode_reading(reading));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->readable, reading.readable);
    EXPECT_EQ(back->seconds, reading.seconds);
    ASSERT_EQ(back->tag.has_value(), reading.tag.has_value());
    if (reading.tag) {
      EXPECT_EQ(back->tag->title, reading.tag->title);
    }
  }
  const std::string whole = kir::commands::encode_reading(tagged);
  std::string long_text = whole;
  long_text[5] = '\x7F';  // the title's length past the end
  const std::string refused[] = {
      "",
      whole.substr(0, whole.size() - 1),              // cut short
      whole + "x",                                    // more than one answer
      std::string(1, '\x04') + std::string(4, '\0'),  // an unknown flag
      long_text,
  };
  for (const std::string& bytes : refused) {
    EXPECT_FALSE(kir::commands::decode_reading(bytes).has_value()) << bytes.size();
  }
}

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

namespace {

// A copy of the headless host in a folder of its own, beside which the test puts the tag reader
// it wants (or none): the host finds its reader beside itself, as the installed program does.
std::string host_copy(const TempFolder& f) {
  const std::string bin = f / "programa";
  std::filesystem::create_directories(bin);
  const std::string host = bin + "/kir-headless";
  std::filesystem::copy_file(KIR_HEADLESS_PATH, host);
  return host;
}

// A stand-in reader that greets as ours and then works on the first song for ever; each start
// adds a line to `starts`.
std::string stuck_reader(const std::string& starts) {
  return "#!/bin/sh\necho x >> " + quoted(starts) +
         "\nprintf '\\020\\000\\000\\000kir-tag-reader 1' >&0\nwhile :; do :; done\n";
}

}  // namespace

// Through the headless host, with the host copied to a folder of its own: without a reader
// beside it, or with one that cannot be run, the scan fails with the error the folder screen
// shows. With a reader stuck in every song, the scan holds no other command (a file check sent
// while it waits answers at once), and after three songs that ran out of time the rest are
// listed as songs the reader could not answer for, without a wait for each.
TEST_F(MusicScanTest, ThroughTheHostBesideAMissingOrStuckReader) {
  const TempFolder& f = folder_;
  const std::string songs = f / "canciones";
  std::filesystem::create_directory(songs);
  encode(songs + "/a.mp3", 1, "mp3", {{"title", "A"}});
  for (const char* name : {"b", "c", "d", "e", "g", "h"}) {
    std::filesystem::copy_file(songs + "/a.mp3", songs + "/" + name + ".mp3");
  }
  const std::string host = host_copy(f);
  const std::string reader = f / "programa/" + kir::tag_reader::kProgramName;
  for (const auto& [mode, why] :
       std::vector<std::pair<int, std::string>>{{-1, "No such file or directory (os error 2)"},
                                                {0600, "Permission denied (os error 13)"}}) {
    SCOPED_TRACE(why);
    if (mode >= 0) {
      write_file(reader, "#!/bin/sh\nexit 0\n");
      ::chmod(reader.c_str(), mode_t(mode));
    }
    kir_test::HeadlessProcess process({host, "--data-dir", f / "datos"}, {});
    EXPECT_EQ(process.invoke("scan_music_folder", {{"path", songs}}),
              (json{{"err", "No se pudo iniciar el lector de etiquetas " + reader + ": " + why}}));
  }

  const std::string starts = f / "arranques.txt";
  write_file(reader, stuck_reader(starts));
  ::chmod(reader.c_str(), 0700);
  kir_test::HeadlessProcess process({host, "--data-dir", f / "datos"}, {});
  ASSERT_TRUE(process.write_text(
      json{{"id", 1},
           {"channel", "invoke"},
           {"payload", {{"cmd", "scan_music_folder"}, {"args", {{"path", songs}}}}}}
          .dump() +
      "\n"));
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the reader is stuck in the first song
  const auto asked = std::chrono::steady_clock::now();
  const std::string check =
      process.send_line(json{{"id", 2},
                             {"channel", "invoke"},
                             {"payload", {{"cmd", "file_exists"}, {"args", {{"path", songs}}}}}}
                            .dump(),
                        std::chrono::seconds(30));
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_FALSE(check.empty());
  EXPECT_EQ(json::parse(check), (json{{"id", 2}, {"ok", true}}));
  EXPECT_LT(answered - asked, std::chrono::seconds(1));

  const std::string line = process.read_line(std::chrono::seconds(120));
  ASSERT_FALSE(line.empty());
  const json scan = json::parse(line);
  ASSERT_TRUE(scan.contains("ok")) << line;
  ASSERT_EQ(scan["ok"].size(), 7u);
  for (const json& record : scan["ok"]) {
    EXPECT_EQ(record["sin_leer"], true) << record.dump();
    EXPECT_EQ(record["artista"], nullptr);
    EXPECT_EQ(record["duracion_segundos"], 0);
  }
  // A reader for each of the three songs that ran out of time, and none for the other four.
  std::ifstream in(starts);
  const std::string lines(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(lines, "x\nx\nx\n");
}

// Storage whose first read of each file is slow (a synced folder fetching the file, a drive
// spinning up), stood in for by a small file system of the test's own (tests/slow_fs/) that
// makes each file's first read wait 2 s. The reader's time per song is cut to 1 s here: only its
// own work counts against it, not the wait for the file's bytes, so every song keeps its tags.
// With the whole wait per song cut to 1 s as well, the songs are given up, as songs the reader
// could not answer for, never as songs without tags. A file the storage cannot open is listed
// with the fallbacks as a song not read, so that a rescan keeps what it had stored.
TEST_F(MusicScanTest, AReadWaitingOnSlowStorageKeepsTheTags) {
  const std::string reader = kir::tag_reader::program_path();
  const std::string slow_fs = reader.substr(0, reader.rfind('/') + 1) + "kir-slow-first-read-fs";
  if (::access(slow_fs.c_str(), X_OK) != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "needs libfuse3 and /dev/fuse";
  }
  const TempFolder& f = folder_;
  const std::string songs = f / "origen";
  std::filesystem::create_directories(songs);
  encode(songs + "/uno.mp3", 2, "mp3", {{"title", "Uno"}, {"artist", "Ana"}});
  encode(songs + "/dos.m4a", 2, "m4a", {{"title", "Dos"}, {"artist", "Ana"}});
  encode(songs + "/tres.mp3", 2, "mp3", {{"title", "Tres"}, {"artist", "Ana"}});
  encode(songs + "/falla-cuatro.mp3", 2, "mp3", {{"title", "Cuatro"}, {"artist", "Ana"}});

  // Scans the songs through a fresh mount (each file's first read slow again); false when FUSE
  // cannot mount here.
  const auto scan_slowly = [&](const std::string& name, kir::commands::TagReaderSettings settings,
                               kir::Outcome& outcome, std::string& log) {
    const std::string mount = f / name;
    std::filesystem::create_directories(mount);
    const pid_t fs = ::fork();
    if (fs == 0) {
      ::execl(slow_fs.c_str(), slow_fs.c_str(), songs.c_str(), mount.c_str(), "2000", "-o", "ro",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    bool mounted = false;  // once the folder shows the songs
    for (int i = 0; i < 100 && !mounted; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      mounted = std::filesystem::exists(mount + "/uno.mp3");
    }
    if (mounted) {
      ::testing::internal::CaptureStderr();
      outcome = kir::commands::scan_music_folder(mount, settings);
      log = ::testing::internal::GetCapturedStderr();
    }
    std::system(("fusermount3 -u " + quoted(mount) + " 2>/dev/null").c_str());
    ::kill(fs, SIGTERM);
    ::waitpid(fs, nullptr, 0);
    return mounted;
  };

  kir::Outcome outcome = kir::Outcome::failure("");
  std::string log;
  if (!scan_slowly("lenta", {"", std::chrono::milliseconds(1000)}, outcome, log)) {
    GTEST_SKIP() << "FUSE cannot mount here";
  }
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(listed_of(answer_value(outcome)),
            (Listed{{"uno.mp3", {"Uno", "Ana", 2, ""}},
                    {"dos.m4a", {"Dos", "Ana", 2, ""}},
                    {"tres.mp3", {"Tres", "Ana", 2, ""}},
                    {"falla-cuatro.mp3", {"falla-cuatro", nullptr, 0, ""}}}));
  for (const json& record : answer_value(outcome)) {
    EXPECT_EQ(record["sin_leer"], record["nombre"] == "falla-cuatro") << record.dump();
  }
  EXPECT_EQ(log, "");

  ASSERT_TRUE(scan_slowly("lenta2",
                          {"", std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)},
                          outcome, log));
  ASSERT_TRUE(outcome.ok) << outcome.error;
  for (const json& record : answer_value(outcome)) {
    EXPECT_EQ(record["sin_leer"], true) << record.dump();
  }
  EXPECT_NE(log.find("no respondió en 1000 ms al leer " + f / "lenta2"), std::string::npos) << log;
}
