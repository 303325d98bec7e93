// parse_itunes_library on libraries the tests write: XML, and the same list written binary by
// Python's plistlib (an independent writer).
#include <gtest/gtest.h>

#include <cstdlib>

#include "command_call.hpp"
#include "commands/itunes_location.hpp"

using kir::json;
using kir::testing::answer_value;
using kir::testing::call_command;
using kir::testing::TempFolder;
using kir::testing::write_file;

namespace {

std::string track(int id, const std::string& extra) {
  return "<key>" + std::to_string(id) + "</key><dict><key>Track ID</key><integer>" +
         std::to_string(id) + "</integer>" + extra + "</dict>";
}

std::string playlist(const std::string& keys, const std::vector<int>& ids, bool items = true) {
  std::string text = "<dict>" + keys;
  if (items) {
    text += "<key>Playlist Items</key><array>";
    for (int id : ids) {
      text += "<dict><key>Track ID</key><integer>" + std::to_string(id) + "</integer></dict>";
    }
    text += "</array>";
  }
  return text + "</dict>";
}

std::string name(const std::string& text) {
  return "<key>Name</key><string>" + text + "</string>";
}

const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
    "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";

std::string library_xml() {
  std::string tracks =
      track(1, name("Uno") +
                   "<key>Artist</key><string>Ana</string><key>Album</key><string>A"
                   "</string><key>Total Time</key><integer>215000</integer>"
                   "<key>Location</key><string>file://localhost/C:/My%20Music/"
                   "caf%C3%A9.mp3</string><key>Date Added</key>"
                   "<date>2015-03-01T10:00:00Z</date>") +
      track(2, name("Dos") +
                   "<key>Date Added</key><date>2019-12-31T23:59:59Z</date>"
                   "<key>Location</key><string>file:///home/ana/M%C3%BAsica/dos.m4a"
                   "</string>") +
      // No name, no location; a Total Time of the wrong type.
      track(3, "<key>Total Time</key><string>12</string>") +
      // Replaced by the later entry with the same Track ID.
      track(4, name("Viejo")) + "<key>x</key><dict><key>Track ID</key><integer>4</integer>" +
      name("Cuatro") + "</dict>" +
      // Not a dictionary, and a dictionary without Track ID: skipped.
      "<key>5</key><string>nada</string><key>6</key><dict>" + name("Sin id") + "</dict>";
  std::string playlists =
      playlist(name("Biblioteca") + "<key>Master</key><true/>", {1, 2}) +
      playlist(name("Música") + "<key>Music</key><true/>", {1}) +
      playlist(name("Comprado") + "<key>Distinguished Kind</key><integer>4</integer>", {1}) +
      playlist(name("Carpeta") + "<key>Folder</key><true/>", {1}) + playlist(name("   "), {1}) +
      playlist("", {1}) +
      playlist(name(" Clase ") + "<key>Master</key><false/><key>Music</key><string>yes</string>",
               {2, 1, 99, 2, 3}) +
      playlist(name("Vacía"), {}, false) + "<string>no es una lista</string>" +
      playlist(name("Cuatro"), {4});
  return std::string(kHeader) + "<dict><key>Major Version</key><integer>1</integer>" +
         "<key>Tracks</key><dict>" + tracks + "</dict><key>Playlists</key><array>" + playlists +
         "</array></dict></plist>\n";
}

json parse(const std::string& path) {
  return answer_value(call_command("parse_itunes_library", {{"path", path}}));
}

// The XML list at `xml_name` written again in the binary form by Python's plistlib; "" when
// python3 is missing.
std::string to_binary(const TempFolder& folder, const std::string& xml_name,
                      const std::string& binary_name) {
  const std::string convert =
      "python3 -c \"import plistlib,sys; "
      "plistlib.dump(plistlib.load(open(sys.argv[1],'rb')), "
      "open(sys.argv[2],'wb'), fmt=plistlib.FMT_BINARY)\" '" +
      (folder / xml_name) + "' '" + (folder / binary_name) + "'";
  return std::system(convert.c_str()) == 0 ? folder / binary_name : "";
}

TEST(ItunesLibrary, XmlAndBinaryGiveTheSameAnswer) {
  TempFolder folder;
  write_file(folder / "library.xml", library_xml());
  json from_xml = parse(folder / "library.xml");

  json uno = {{"name", "Uno"},
              {"artist", "Ana"},
              {"album", "A"},
              {"total_time_ms", 215000},
              {"location", "C:\\My Music\\café.mp3"},
              {"date_added", "2015-03-01T10:00:00Z"}};
  json dos = {{"name", "Dos"},
              {"artist", nullptr},
              {"album", nullptr},
              {"total_time_ms", nullptr},
              {"location", "/home/ana/Música/dos.m4a"},
              {"date_added", "2019-12-31T23:59:59Z"}};
  json tres = {{"name", ""},          {"artist", nullptr},
               {"album", nullptr},    {"total_time_ms", nullptr},
               {"location", nullptr}, {"date_added", nullptr}};
  json expected =
      json::array({{{"nombre", " Clase "}, {"proxy_year", 2019}, {"tracks", {dos, uno, dos, tres}}},
                   {{"nombre", "Vacía"}, {"proxy_year", nullptr}, {"tracks", json::array()}},
                   {{"nombre", "Cuatro"},
                    {"proxy_year", nullptr},
                    {"tracks",
                     {{{"name", "Cuatro"},
                       {"artist", nullptr},
                       {"album", nullptr},
                       {"total_time_ms", nullptr},
                       {"location", nullptr},
                       {"date_added", nullptr}}}}}});
  EXPECT_EQ(from_xml, expected);

  // The keys in their specified order.
  kir::Outcome outcome = call_command("parse_itunes_library", {{"path", folder / "library.xml"}});
  auto ordered =
      kir::ordered_json::parse(outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json);
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered[0]["tracks"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "artist", "album", "total_time_ms", "location",
                                            "date_added"}));

  const std::string binary = to_binary(folder, "library.xml", "library.plist");
  if (binary.empty()) GTEST_SKIP() << "python3 is needed for the binary list";
  EXPECT_EQ(parse(binary), from_xml);
}

// Negative integers are told from those past the signed 64-bit range, and dates far from 2001
// keep their day, in both forms.
TEST(ItunesLibrary, IntegersAndDatesOfEveryRange) {
  TempFolder folder;
  std::string tracks =
      "<key>a</key><dict><key>Track ID</key><integer>-3</integer>" + name("Negativo") +
      "<key>Total Time</key><integer>-5</integer><key>Date Added</key>"
      "<date>1900-02-28T23:59:59Z</date></dict>"
      "<key>b</key><dict><key>Track ID</key><integer>18446744073709551615</integer>" +
      name("Fuera de rango") + "</dict>" +
      track(7, name("Lejano") +
                   "<key>Total Time</key><integer>9223372036854775807</integer>"
                   "<key>Date Added</key><date>2100-06-01T12:30:00Z</date>");
  std::string xml = std::string(kHeader) + "<dict><key>Tracks</key><dict>" + tracks +
                    "</dict><key>Playlists</key><array>" + playlist(name("L"), {-3, 7, -1}) +
                    "<dict>" + name("Grande") +
                    "<key>Playlist Items</key><array><dict><key>Track ID</key><integer>"
                    "18446744073709551615</integer></dict></array></dict>" +
                    "</array></dict></plist>";
  write_file(folder / "ranges.xml", xml);
  json expected = json::parse(R"([
    {"nombre": "L", "proxy_year": 2100, "tracks": [
      {"name": "Negativo", "artist": null, "album": null, "total_time_ms": null,
       "location": null, "date_added": "1900-02-28T23:59:59Z"},
      {"name": "Lejano", "artist": null, "album": null, "total_time_ms": 9223372036854775807,
       "location": null, "date_added": "2100-06-01T12:30:00Z"}]},
    {"nombre": "Grande", "proxy_year": null, "tracks": []}])");
  EXPECT_EQ(parse(folder / "ranges.xml"), expected);
  const std::string binary = to_binary(folder, "ranges.xml", "ranges.plist");
  if (binary.empty()) GTEST_SKIP() << "python3 is needed for the binary list";
  EXPECT_EQ(parse(binary), expected);
}

TEST(ItunesLibrary, LocationsBecomePaths) {
  const std::pair<const char*, const char*> table[] = {
      {"file://localhost/C:/My%20Music/a.mp3", "C:\\My Music\\a.mp3"},
      {"file://localhost//server/share/a.mp3", "\\\\server\\share\\a.mp3"},
      {"file://localhost/D:/M%C3%BAsica/%2Fx%2f.mp3", "D:\\Música\\\\x\\.mp3"},
      {"file://localhost/C:/100%25/a%", "C:\\100%\\a%"},
      {"file://localhost/C:/a%4", "C:\\a%4"},
      {"file://localhost/C:/a%zz.mp3", "C:\\a%zz.mp3"},
      {"file://localhost/C:/bad%FF.mp3", "C:\\bad\xEF\xBF\xBD.mp3"},
      {"file:///Users/ana/Music/a.mp3", "\\Users\\ana\\Music\\a.mp3"},
      {"file:///home/ana/a%20b.mp3", "/home/ana/a b.mp3"},
      {"file://localhost/home/ana/a.mp3", "/home/ana/a.mp3"},
      {"FILE://localhost/C:/a.mp3", "FILE:\\\\localhost\\C:\\a.mp3"},
      {"C:/a.mp3", "C:\\a.mp3"},
      {"/C:", "C:"},
  };
  for (const auto& [location, path] : table) {
    EXPECT_EQ(kir::commands::itunes_location_to_path(location), path) << location;
  }
}

TEST(ItunesLibrary, OnlyMasterAndBuiltInListsAnswerEmpty) {
  TempFolder folder;
  std::string xml =
      std::string(kHeader) + "<dict><key>Tracks</key><dict>" + track(1, name("x")) +
      "</dict><key>Playlists</key><array>" +
      playlist(name("Biblioteca") + "<key>Master</key><true/>", {1}) +
      playlist(name("Música") + "<key>Distinguished Kind</key><integer>4</integer>", {1}) +
      "</array></dict></plist>";
  write_file(folder / "only.xml", xml);
  EXPECT_EQ(parse(folder / "only.xml"), json::array());
  // Without Tracks the playlists are still read; without Playlists the answer is empty.
  write_file(folder / "notracks.xml", std::string(kHeader) + "<dict><key>Playlists</key><array>" +
                                          playlist(name("P"), {1}) + "</array></dict></plist>");
  EXPECT_EQ(parse(folder / "notracks.xml"),
            json::parse(R"([{"nombre":"P","proxy_year":null,"tracks":[]}])"));
  write_file(folder / "empty.xml", std::string(kHeader) + "<dict/></plist>");
  EXPECT_EQ(parse(folder / "empty.xml"), json::array());
}

// A binary list of `levels` arrays, each holding the next; with `cycle` the last holds the first.
std::string nested_binary(uint32_t levels, bool cycle) {
  auto be32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
  };
  std::string bytes = "bplist00";
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < levels; ++i) {
    offsets.push_back(uint32_t(bytes.size()));
    bool last = i + 1 == levels;
    if (last && !cycle) {
      bytes.push_back(char(0xA0));
    } else {
      bytes.push_back(char(0xA1));
      be32(bytes, last ? 0 : i + 1);
    }
  }
  uint32_t table = uint32_t(bytes.size());
  for (uint32_t offset : offsets) be32(bytes, offset);
  bytes += std::string(6, '\0');
  bytes.push_back(4);  // offset size
  bytes.push_back(4);  // reference size
  for (uint64_t v : {uint64_t(levels), uint64_t(0), uint64_t(table)}) {
    be32(bytes, uint32_t(v >> 32));
    be32(bytes, uint32_t(v));
  }
  return bytes;
}

// Lists nested far too deep (which the parser would walk and free recursively, off the end of
// the stack) or holding themselves are refused, and the host lives on.
TEST(ItunesLibrary, DeepOrSelfContainingListsAreRefused) {
  TempFolder folder;
  const int levels = 200000;
  std::string deep_xml = std::string(kHeader);
  for (int i = 0; i < levels; ++i) deep_xml += "<array>";
  for (int i = 0; i < levels; ++i) deep_xml += "</array>";
  write_file(folder / "deep.xml", deep_xml + "</plist>");
  write_file(folder / "deep.plist", nested_binary(levels, false));
  write_file(folder / "cycle.plist", nested_binary(3, true));
  for (const char* name : {"deep.xml", "deep.plist", "cycle.plist"}) {
    kir::Outcome outcome = call_command("parse_itunes_library", {{"path", folder / name}});
    ASSERT_FALSE(outcome.ok) << name;
    EXPECT_EQ(outcome.error.rfind("No se pudo leer el XML de iTunes: ", 0), 0u) << outcome.error;
  }
  // A few levels are fine: the root is then simply not a library.
  write_file(folder / "shallow.plist", nested_binary(5, false));
  EXPECT_EQ(call_command("parse_itunes_library", {{"path", folder / "shallow.plist"}}).error,
            "El archivo no es una biblioteca de iTunes válida");
}

TEST(ItunesLibrary, Failures) {
  TempFolder folder;
  write_file(folder / "text.xml", "esto no es una lista de propiedades");
  write_file(folder / "cut.xml", library_xml().substr(0, 900));
  write_file(folder / "bad.plist", "bplist00" + std::string(40, '\xFF'));
  write_file(folder / "array.xml",
             std::string(kHeader) + "<array><string>a</string></array></plist>");
  const std::string missing = folder / "nada.xml";
  const std::pair<std::string, std::string> table[] = {
      {folder / "text.xml", "No se pudo leer el XML de iTunes: syntax error (línea 1)"},
      {folder / "cut.xml", "No se pudo leer el XML de iTunes: "},
      {folder / "bad.plist",
       "No se pudo leer el XML de iTunes: tabla de la lista binaria no válida"},
      {missing, "No se pudo leer el XML de iTunes: No such file or directory (os error 2)"},
      {folder.path().string(), "No se pudo leer el XML de iTunes: Is a directory (os error 21)"},
      {folder / "array.xml", "El archivo no es una biblioteca de iTunes válida"},
      {"lib.xml", "La ruta no es absoluta: lib.xml"},
  };
  for (const auto& [path, error] : table) {
    kir::Outcome outcome = call_command("parse_itunes_library", {{"path", path}});
    ASSERT_FALSE(outcome.ok) << path;
    EXPECT_EQ(outcome.error.substr(0, error.size()), error) << path;
  }
}

// A list that repeats one long track, or whose entities (within the XML reader's own limits)
// grow a few hundred bytes into millions of listings, would answer gigabytes: it is refused with
// a clear error past a size no library reaches, and the next library reads as before.
TEST(ItunesLibrary, AnswersPastTheLimitAreRefused) {
  TempFolder folder;
  std::string repeated =
      std::string(kHeader) + "<dict><key>Tracks</key><dict>" +
      track(1, name(std::string(1 << 20, 'a'))) + "</dict><key>Playlists</key><array>" +
      playlist(name("Siempre la misma"), std::vector<int>(5000, 1)) + "</array></dict></plist>";
  write_file(folder / "repeated.xml", repeated);

  std::string entities =
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY n0 \"aaaaaaaaaaaaaaaa\">"
      "<!ENTITY i0 \"<dict><key>Track ID</key><integer>1</integer></dict>\">";
  for (int level = 1; level <= 4; ++level) {
    for (const char* kind : {"n", "i"}) {
      entities += "<!ENTITY " + std::string(kind) + std::to_string(level) + " \"";
      for (int k = 0; k < 16; ++k)
        entities += "&" + std::string(kind) + std::to_string(level - 1) + ";";
      entities += "\">";
    }
  }
  entities +=
      "]><plist><dict><key>Tracks</key><dict><key>1</key><dict><key>Track ID</key>"
      "<integer>1</integer><key>Name</key><string>&n4;&n4;&n4;</string></dict></dict>"
      "<key>Playlists</key><array><dict><key>Name</key><string>L</string>"
      "<key>Playlist Items</key><array>&i4;</array></dict></array></dict></plist>";
  ASSERT_LT(entities.size(), 2000u);
  write_file(folder / "entities.xml", entities);

  for (const char* file : {"repeated.xml", "entities.xml"}) {
    kir::Outcome outcome = call_command("parse_itunes_library", {{"path", folder / file}});
    EXPECT_FALSE(outcome.ok) << file;
    EXPECT_EQ(outcome.error, "No se pudo leer el XML de iTunes: la respuesta pasaría de 256 MB")
        << file;
  }
  write_file(folder / "library.xml", library_xml());
  EXPECT_EQ(parse(folder / "library.xml").size(), 3u);
}

// A binary list whose one playlist of 200,000 keys is listed 200,000 times (every listing the
// same object): each dictionary's keys are read once, so it answers at once.
TEST(ItunesLibrary, OnePlaylistSharedByEveryListing) {
  auto be32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
  };
  const uint32_t count = 200000;
  std::string bytes = "bplist00";
  std::vector<uint32_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(uint32_t(bytes.size()));
    bytes += body;
  };
  std::string root = "\xD1";
  be32(root, 1);
  be32(root, 2);
  object(root);             // 0: {"Playlists": 2}
  object("\x59Playlists");  // 1
  std::string listings = "\xAF\x12";
  be32(listings, count);
  for (uint32_t i = 0; i < count; ++i) be32(listings, 3);
  object(listings);  // 2: the same playlist, `count` times
  std::string keys = "\xDF\x12";
  be32(keys, count);
  for (uint32_t i = 0; i + 1 < count; ++i) be32(keys, 4);
  be32(keys, 5);
  for (uint32_t i = 0; i + 1 < count; ++i) be32(keys, 6);
  be32(keys, 7);
  object(keys);         // 3: "x": false, ... and last "Name": "Lista"
  object("\x51x");      // 4
  object("\x54Name");   // 5
  object("\x08");       // 6
  object("\x55Lista");  // 7
  const uint32_t table = uint32_t(bytes.size());
  for (uint32_t offset : offsets) be32(bytes, offset);
  bytes += std::string(6, '\0');
  bytes.push_back(4);
  bytes.push_back(4);
  for (uint64_t v : {uint64_t(offsets.size()), uint64_t(0), uint64_t(table)}) {
    be32(bytes, uint32_t(v >> 32));
    be32(bytes, uint32_t(v));
  }
  TempFolder folder;
  write_file(folder / "shared.plist", bytes);
  const json answer = parse(folder / "shared.plist");
  ASSERT_EQ(answer.size(), count);
  const json one = {{"nombre", "Lista"}, {"proxy_year", nullptr}, {"tracks", json::array()}};
  EXPECT_EQ(answer.front(), one);
  EXPECT_EQ(answer.back(), one);
}

}  // namespace
