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

// The entry's key repeats the Track ID, but tests also use keys such as "x", because tracks are
// matched by the Track ID inside the dictionary. `extra` is spliced in as raw XML, so it must be
// whole key and value pairs.
std::string track(int id, const std::string& extra) {
  return "<key>" + std::to_string(id) + "</key><dict><key>Track ID</key><integer>" +
         std::to_string(id) + "</integer>" + extra + "</dict>";
}

// `keys` is raw XML placed before the items. With `items` false the Playlist Items key is left out
// altogether, which is a different input from an empty array: `ids` is then ignored.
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

// The text is not escaped, so an ampersand or angle bracket in it would be read as markup.
std::string name(const std::string& text) {
  return "<key>Name</key><string>" + text + "</string>";
}

const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
    "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";

// The library shared by several tests. Of its playlists only " Clase ", "Vacía" and "Cuatro" reach
// the answer. Other tests cut it or search it for "Dos", "Vacía" and the last closing dict tag, so
// a change to those names or to their order changes what these tests cover.
std::string library_xml() {
  // One track with every field the answer reads, one with some missing, one with none usable, and
  // two entries that both claim Track ID 4, to show that the later one wins.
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
  // The first six are left out: four for a flag or a Distinguished Kind, one for a name of spaces
  // alone and one for no name. " Clase " stays because its Master is false and its Music is a
  // string, not a true boolean. Its ids hold a repeat (2) and one that no track has (99). The bare
  // string among the lists is skipped.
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

// For files expected to be read. Tests that look at a failure, or at the raw text of the answer,
// use call_command themselves to get the whole Outcome.
json parse(const std::string& path) {
  return answer_value(call_command("parse_itunes_library", {{"path", path}}));
}

// The XML list at `xml_name` written again in the binary form by Python's plistlib; "" when
// python3 is missing.
std::string to_binary(const TempFolder& folder, const std::string& xml_name,
                      const std::string& binary_name) {
  // The script receives the paths as arguments, in single quotes for the shell, so the folder and
  // the file names must hold no single quote.
  const std::string convert =
      "python3 -c \"import plistlib,sys; "
      "plistlib.dump(plistlib.load(open(sys.argv[1],'rb')), "
      "open(sys.argv[2],'wb'), fmt=plistlib.FMT_BINARY)\" '" +
      (folder / xml_name) + "' '" + (folder / binary_name) + "'";
  // Any status but zero gives "", which the callers take as a reason to leave out the binary half
  // of their checks.
  return std::system(convert.c_str()) == 0 ? folder / binary_name : "";
}

TEST(ItunesLibrary, XmlAndBinaryGiveTheSameAnswer) {
  TempFolder folder;
  write_file(folder / "library.xml", library_xml());
  json from_xml = parse(folder / "library.xml");

  // The location shows each step of the conversion: the localhost prefix goes, %20 becomes a
  // space, %C3%A9 becomes é, and the slashes turn into backslashes because the path starts with a
  // drive.
  json uno = {{"name", "Uno"},
              {"artist", "Ana"},
              {"album", "A"},
              {"total_time_ms", 215000},
              {"location", "C:\\My Music\\café.mp3"},
              {"date_added", "2015-03-01T10:00:00Z"}};
  // Absent keys answer null rather than being left out. A path under /home keeps its forward
  // slashes.
  json dos = {{"name", "Dos"},
              {"artist", nullptr},
              {"album", nullptr},
              {"total_time_ms", nullptr},
              {"location", "/home/ana/Música/dos.m4a"},
              {"date_added", "2019-12-31T23:59:59Z"}};
  // A missing name answers an empty string while the other missing fields answer null. The Total
  // Time written as a string counts as missing and is not converted to 12.
  json tres = {{"name", ""},          {"artist", nullptr},
               {"album", nullptr},    {"total_time_ms", nullptr},
               {"location", nullptr}, {"date_added", nullptr}};
  // Tracks follow the order of the playlist, so {2, 1, 99, 2, 3} answers dos, uno, dos, tres: the
  // repeat stays and the unknown 99 drops out. The name keeps its outer spaces. Of the dates 2019
  // and 2015 the later gives proxy_year, and a playlist with no dated track gets null.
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
  // Comparing json values says nothing about the order of their keys, so the answer's text is
  // parsed again into a type that keeps it. The text comes from raw_json when the command filled
  // it, otherwise from the dumped value.
  auto ordered =
      kir::ordered_json::parse(outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json);
  std::vector<std::string> keys;
  // The first track of the first playlist is enough here, since absent fields are present as null
  // and so all six keys appear.
  for (const auto& [key, value] : ordered[0]["tracks"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "artist", "album", "total_time_ms", "location",
                                            "date_added"}));

  // The binary half comes last because GTEST_SKIP leaves the test at once: the XML checks above
  // have already run by then.
  const std::string binary = to_binary(folder, "library.xml", "library.plist");
  if (binary.empty()) GTEST_SKIP() << "python3 is needed for the binary list";
  EXPECT_EQ(parse(binary), from_xml);
}

// Negative integers are told from those past the signed 64-bit range, and dates far from 2001
// keep their day, in both forms.
TEST(ItunesLibrary, IntegersAndDatesOfEveryRange) {
  TempFolder folder;
  // The second id is 2^64 - 1, whose bits read as a signed 64-bit number would be -1. The third
  // track's time is 2^63 - 1, the largest signed value, and must come through exactly. The first
  // has a negative id, which is valid, and a negative time, which answers null.
  std::string tracks =
      "<key>a</key><dict><key>Track ID</key><integer>-3</integer>" + name("Negativo") +
      "<key>Total Time</key><integer>-5</integer><key>Date Added</key>"
      "<date>1900-02-28T23:59:59Z</date></dict>"
      "<key>b</key><dict><key>Track ID</key><integer>18446744073709551615</integer>" +
      name("Fuera de rango") + "</dict>" +
      track(7, name("Lejano") +
                   "<key>Total Time</key><integer>9223372036854775807</integer>"
                   "<key>Date Added</key><date>2100-06-01T12:30:00Z</date>");
  // "L" asks for -1 to prove that the track with id 2^64 - 1 was not wrapped round to it. "Grande"
  // asks for the huge number itself and still finds nothing, so an id out of range matches neither
  // way. It is spelled out by hand because playlist() takes int ids.
  std::string xml = std::string(kHeader) + "<dict><key>Tracks</key><dict>" + tracks +
                    "</dict><key>Playlists</key><array>" + playlist(name("L"), {-3, 7, -1}) +
                    "<dict>" + name("Grande") +
                    "<key>Playlist Items</key><array><dict><key>Track ID</key><integer>"
                    "18446744073709551615</integer></dict></array></dict>" +
                    "</array></dict></plist>";
  write_file(folder / "ranges.xml", xml);
  // Only -3 and 7 are found in "L". The years 1900 and 2100 give proxy_year 2100, the later one,
  // although its track is listed second.
  json expected = json::parse(R"([
    {"nombre": "L", "proxy_year": 2100, "tracks": [
      {"name": "Negativo", "artist": null, "album": null, "total_time_ms": null,
       "location": null, "date_added": "1900-02-28T23:59:59Z"},
      {"name": "Lejano", "artist": null, "album": null, "total_time_ms": 9223372036854775807,
       "location": null, "date_added": "2100-06-01T12:30:00Z"}]},
    {"nombre": "Grande", "proxy_year": null, "tracks": []}])");
  EXPECT_EQ(parse(folder / "ranges.xml"), expected);
  // The binary form stores a date as seconds from the start of 2001, so the 1900 date is a
  // negative number there. plistlib writes -3 in eight bytes and 2^64 - 1 in sixteen, which is how
  // the reader can tell them apart.
  const std::string binary = to_binary(folder, "ranges.xml", "ranges.plist");
  if (binary.empty()) GTEST_SKIP() << "python3 is needed for the binary list";
  EXPECT_EQ(parse(binary), expected);
}

TEST(ItunesLibrary, LocationsBecomePaths) {
  // Escapes are decoded before slashes are turned, so %2F and %2f also end up as backslashes. A
  // percent sign without two hex digits stays as it is: "a%4" and "a%zz" are unchanged. The byte
  // FF is not valid UTF-8 and becomes U+FFFD (EF BF BD). Paths under /home keep forward slashes,
  // while the /Users one gets backslashes. The scheme is matched in lower case only, so FILE: is
  // kept as part of the path, and the slash before a drive is dropped even without a scheme.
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
  // Each list carries just one of the marks, so either Master or a Distinguished Kind is enough by
  // itself to leave a playlist out.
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
  // The item's id 1 finds no track, so the playlist stays in the answer with an empty track list.
  EXPECT_EQ(parse(folder / "notracks.xml"),
            json::parse(R"([{"nombre":"P","proxy_year":null,"tracks":[]}])"));
  // An empty dictionary still counts as a library, unlike the array at the root that the Failures
  // test expects to be refused.
  write_file(folder / "empty.xml", std::string(kHeader) + "<dict/></plist>");
  EXPECT_EQ(parse(folder / "empty.xml"), json::array());
}

// A binary list of `levels` arrays, each holding the next; with `cycle` the last holds the first.
std::string nested_binary(uint32_t levels, bool cycle) {
  // Appends the highest byte first, the order the binary format uses for its numbers: 258 is
  // written as 00 00 01 02.
  auto be32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
  };
  // The file is this header, the objects, the table of their offsets and a 32-byte trailer. Object
  // i is the array at nesting level i, so the outermost array is object 0.
  std::string bytes = "bplist00";
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < levels; ++i) {
    offsets.push_back(uint32_t(bytes.size()));
    bool last = i + 1 == levels;
    // The high half of the marker byte, A, means array and the low half is its count. A0 is an
    // empty array that ends the chain, and A1 holds one four-byte reference, to the next object
    // or, in a cycle, back to object 0. Three levels with a cycle take 5 bytes each, at offsets 8,
    // 13 and 18.
    if (last && !cycle) {
      bytes.push_back(char(0xA0));
    } else {
      bytes.push_back(char(0xA1));
      be32(bytes, last ? 0 : i + 1);
    }
  }
  // Taken after the last object and before any offset is written, since the trailer must point at
  // the first byte of the table.
  uint32_t table = uint32_t(bytes.size());
  for (uint32_t offset : offsets) be32(bytes, offset);
  // The trailer begins here: six zero bytes, the two sizes, then three 64-bit numbers, 6 + 2 + 24
  // = 32 bytes. The reader finds it by counting back from the end of the file, so nothing may
  // follow it.
  bytes += std::string(6, '\0');
  bytes.push_back(4);  // offset size
  bytes.push_back(4);  // reference size
  // The number of objects, the index of the top object and the offset of the table, each written
  // as a high and a low half of 32 bits.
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
  // Far past the 512 levels that the reader's own message names in later tests.
  const int levels = 200000;
  std::string deep_xml = std::string(kHeader);
  for (int i = 0; i < levels; ++i) deep_xml += "<array>";
  for (int i = 0; i < levels; ++i) deep_xml += "</array>";
  write_file(folder / "deep.xml", deep_xml + "</plist>");
  write_file(folder / "deep.plist", nested_binary(levels, false));
  // Three objects are a tiny file, so neither its size nor its object count gives the endless
  // nesting away: only following the references does.
  write_file(folder / "cycle.plist", nested_binary(3, true));
  for (const char* name : {"deep.xml", "deep.plist", "cycle.plist"}) {
    kir::Outcome outcome = call_command("parse_itunes_library", {{"path", folder / name}});
    ASSERT_FALSE(outcome.ok) << name;
    // Only the shared start of the message is compared, so the three files may be refused for
    // different reasons.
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
  // The header is right and 48 bytes are enough to hold a trailer, so the file gets as far as the
  // check of the table's numbers, all of them FF bytes. A file too short for a trailer gets
  // another message, seen in BinaryListsAreCheckedWhole.
  write_file(folder / "bad.plist", "bplist00" + std::string(40, '\xFF'));
  write_file(folder / "array.xml",
             std::string(kHeader) + "<array><string>a</string></array></plist>");
  // Never written, so that opening it fails with the system's own error.
  const std::string missing = folder / "nada.xml";
  // A file that cannot be read or parsed gets the common prefix and a reason. A well-formed list
  // whose root is no dictionary, and a path that is not absolute, each have a message of their own
  // without that prefix.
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
    // Compares only as many bytes as the row holds. The row for cut.xml leaves the reason open
    // that way, since where byte 900 falls depends on the text of library_xml.
    EXPECT_EQ(outcome.error.substr(0, error.size()), error) << path;
  }
}

// A list that repeats one long track, or whose entities (within the XML reader's own limits)
// grow a few hundred bytes into millions of listings, would answer gigabytes: it is refused with
// a clear error past a size no library reaches, and the next library reads as before.
TEST(ItunesLibrary, AnswersPastTheLimitAreRefused) {
  TempFolder folder;
  // A name of 1,048,576 letters listed 5000 times would answer about 5 GB, from a file of under 2
  // MB. The limit of 256 MB is reached after roughly 256 listings.
  std::string repeated =
      std::string(kHeader) + "<dict><key>Tracks</key><dict>" +
      track(1, name(std::string(1 << 20, 'a'))) + "</dict><key>Playlists</key><array>" +
      playlist(name("Siempre la misma"), std::vector<int>(5000, 1)) + "</array></dict></plist>";
  write_file(folder / "repeated.xml", repeated);

  // n0 stands for 16 letters and i0 for one playlist item. Both grow in the loop below.
  std::string entities =
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY n0 \"aaaaaaaaaaaaaaaa\">"
      "<!ENTITY i0 \"<dict><key>Track ID</key><integer>1</integer></dict>\">";
  // Each level names the one below 16 times, so n4 stands for 16 * 16^4 = 1,048,576 letters and i4
  // for 16^4 = 65,536 items. With &n4; used three times in the name, each item would answer some 3
  // MB.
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
  // Keeps the case honest: the growth must come from the entities and not from the size of the
  // file.
  ASSERT_LT(entities.size(), 2000u);
  write_file(folder / "entities.xml", entities);

  for (const char* file : {"repeated.xml", "entities.xml"}) {
    kir::Outcome outcome = call_command("parse_itunes_library", {{"path", folder / file}});
    EXPECT_FALSE(outcome.ok) << file;
    // The whole message is compared, so a refusal for another reason, such as a limit of the XML
    // reader on entities, would fail the test.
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
  // Used both for the listings and for the keys of the playlist. Reading the keys again for each
  // listing would take 200,000 * 200,000 = 40 billion steps.
  const uint32_t count = 200000;
  std::string bytes = "bplist00";
  std::vector<uint32_t> offsets;
  // Notes the offset before the bytes are added. An object's number is its place in the order of
  // these calls, so the references written by hand below hold only while that order stays the
  // same.
  auto object = [&](const std::string& body) {
    offsets.push_back(uint32_t(bytes.size()));
    bytes += body;
  };
  // D1 is a dictionary with one entry: the reference to its key comes first, then the one to its
  // value.
  std::string root = "\xD1";
  be32(root, 1);
  be32(root, 2);
  object(root);             // 0: {"Playlists": 2}
  object("\x59Playlists");  // 1
  // The low half F says that the count does not fit in the marker and follows as an integer, and
  // 12 marks an integer of four bytes. The same is done for the dictionary below, with DF.
  std::string listings = "\xAF\x12";
  be32(listings, count);
  for (uint32_t i = 0; i < count; ++i) be32(listings, 3);
  object(listings);  // 2: the same playlist, `count` times
  std::string keys = "\xDF\x12";
  be32(keys, count);
  // A dictionary holds all its key references and then all its values, paired by position. The
  // first 199,999 keys are "x" with the value false, and only the last pair is "Name" and "Lista",
  // so the name is found only by reading through to the end.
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
  // The list has neither Tracks nor Playlist Items, so each listing answers with no tracks and no
  // year.
  const json one = {{"nombre", "Lista"}, {"proxy_year", nullptr}, {"tracks", json::array()}};
  EXPECT_EQ(answer.front(), one);
  EXPECT_EQ(answer.back(), one);
}

// A library read in one pass: the keys in any order, a track listed before it is defined, a key
// given twice (the last counts, whatever its type) and values the answer does not read nested
// deep, in both forms (the binary one written by plistlib, which keeps each key's last value).
TEST(ItunesLibrary, KeysInAnyOrderAndTheLastOfEachKey) {
  // Only this track has a date, so the year in the answer also shows whether Uno was counted.
  const std::string uno =
      track(1, name("Uno") + "<key>Date Added</key><date>2015-03-01T10:00:00Z</date>");
  const std::string dos = track(2, name("Dos"));
  const std::string uno_json =
      R"({"name":"Uno","artist":null,"album":null,"total_time_ms":null,"location":null,)"
      R"("date_added":"2015-03-01T10:00:00Z"})";
  const std::string dos_json =
      R"({"name":"Dos","artist":null,"album":null,"total_time_ms":null,"location":null,)"
      R"("date_added":null})";
  // Wraps the given tracks in a single playlist "P". The year is derived from the text: 2015 if
  // the date of Uno appears in it, otherwise null. An empty string gives a playlist without
  // tracks.
  auto answered = [](const std::string& tracks) {
    return R"([{"nombre":"P","proxy_year":)" +
           std::string(tracks.find("2015") != std::string::npos ? "2015" : "null") +
           R"(,"tracks":[)" + tracks + "]}]";
  };
  // Even levels are dictionaries and odd ones arrays, closed in reverse order so that the tags
  // match: two levels around X give a dict whose key k holds an array with X. The 300 levels used
  // below stay under the limit of 512.
  auto nested = [](int levels, const std::string& inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += i % 2 ? "<array>" : "<dict><key>k</key>";
    text += inner;
    for (int i = levels - 1; i >= 0; --i) text += i % 2 ? "</array>" : "</dict>";
    return text;
  };
  const std::string items12 = playlist(name("P"), {1, 2});
  // In the row on keys given twice, the track's id ends as 2 and its name as an integer, which
  // answers "". The first item ends as 2 and matches, the second ends as a string and is dropped,
  // so one track remains. In the row on flags, "Q" ends as a folder and "S" ends with a blank
  // name, so both drop out, while "R" stays because its blank name came first.
  const struct {
    const char* what;
    std::string body;  // the top dictionary's entries
    std::string expected;
  } table[] = {
      {"playlists before tracks",
       "<key>Playlists</key><array>" + items12 + "</array><key>Tracks</key><dict>" + uno + dos +
           "</dict>",
       answered(uno_json + "," + dos_json)},
      {"a track's Track ID after its other keys",
       "<key>Tracks</key><dict><key>1</key><dict>" + name("Uno") +
           "<key>Date Added</key><date>2015-03-01T10:00:00Z</date><key>Track ID</key>"
           "<integer>1</integer></dict></dict><key>Playlists</key><array>" +
           items12 + "</array>",
       answered(uno_json)},
      {"Tracks twice: the later table only",
       "<key>Tracks</key><dict>" + uno + "</dict><key>Playlists</key><array>" + items12 +
           "</array><key>Tracks</key><dict>" + dos + "</dict>",
       answered(dos_json)},
      {"Tracks, then Tracks that is no dictionary",
       "<key>Tracks</key><dict>" + uno +
           "</dict><key>Tracks</key><array/><key>Playlists</key>"
           "<array>" +
           items12 + "</array>",
       answered("")},
      {"Playlists twice: the later list only",
       "<key>Tracks</key><dict>" + uno + dos + "</dict><key>Playlists</key><array>" +
           playlist(name("Q"), {1}) + "</array><key>Playlists</key><array>" +
           playlist(name("P"), {2}) + "</array>",
       answered(dos_json)},
      {"Playlists, then Playlists that is no array",
       "<key>Playlists</key><array>" + items12 + "</array><key>Playlists</key><string>x</string>",
       "[]"},
      {"Playlist Items twice, then once more as no array",
       "<key>Tracks</key><dict>" + uno + dos + "</dict><key>Playlists</key><array><dict>" +
           name("P") +
           "<key>Playlist Items</key><array><dict><key>Track ID</key><integer>1</integer></dict>"
           "</array><key>Playlist Items</key><array><dict><key>Track ID</key><integer>2</integer>"
           "</dict></array></dict><dict>" +
           name("R") +
           "<key>Playlist Items</key><array><dict><key>Track ID</key><integer>2</integer></dict>"
           "</array><key>Playlist Items</key><string>x</string></dict></array>",
       R"([{"nombre":"P","proxy_year":null,"tracks":[)" + dos_json +
           R"(]},{"nombre":"R","proxy_year":null,"tracks":[]}])"},
      {"a key twice in a track and in an item: the last, of another type or not",
       "<key>Tracks</key><dict><key>1</key><dict><key>Track ID</key><integer>1</integer>" +
           name("Uno") +
           "<key>Name</key><integer>3</integer><key>Track ID</key><integer>2"
           "</integer></dict></dict><key>Playlists</key><array><dict>" +
           name("P") +
           "<key>Playlist Items</key><array><dict><key>Track ID</key><integer>1</integer>"
           "<key>Track ID</key><integer>2</integer></dict><dict><key>Track ID</key><integer>2"
           "</integer><key>Track ID</key><string>1</string></dict></array></dict></array>",
       answered(R"({"name":"","artist":null,"album":null,"total_time_ms":null,"location":null,)"
                R"("date_added":null})")},
      {"flags given twice: the last counts",
       "<key>Playlists</key><array>" +
           playlist(name("P") + "<key>Master</key><true/><key>Master</key><false/>", {}) +
           playlist(name("Q") + "<key>Folder</key><false/><key>Folder</key><true/>", {}) +
           playlist(name("   ") + name("R"), {}) + playlist(name("S") + name("  "), {}) +
           "</array>",
       R"([{"nombre":"P","proxy_year":null,"tracks":[]},)"
       R"({"nombre":"R","proxy_year":null,"tracks":[]}])"},
      {"values nested deep where nothing is read, and dictionaries like the library's in them",
       "<key>Deep</key>" + nested(300, "<dict><key>Tracks</key><dict>" + dos + "</dict></dict>") +
           "<key>Tracks</key><dict><key>1</key><dict><key>Track ID</key><integer>1</integer>"
           "<key>Genre</key>" +
           nested(300, "<string>x</string>") + name("Uno") +
           "<key>Date Added</key><date>2015-03-01T10:00:00Z</date></dict></dict>"
           "<key>Playlists</key><array><dict><key>Extra</key>" +
           nested(300, "<dict><key>Name</key><string>No</string></dict>") + name("P") +
           "<key>Playlist Items</key><array>" + nested(301, "<dict/>") +
           "<dict><key>Track ID</key><integer>1</integer></dict></array></dict></array>",
       answered(uno_json)},
  };
  TempFolder folder;
  for (const auto& row : table) {
    // The same file is written over for each row, so a row must not rely on what an earlier one
    // left.
    write_file(folder / "library.xml",
               std::string(kHeader) + "<dict>" + row.body + "</dict></plist>");
    const json expected = json::parse(row.expected);
    EXPECT_EQ(parse(folder / "library.xml"), expected) << row.what;
    const std::string binary = to_binary(folder, "library.xml", "library.plist");
    if (binary.empty()) GTEST_SKIP() << "python3 is needed for the binary list";
    EXPECT_EQ(parse(binary), expected) << row.what << " (binary)";
  }
}

// A binary list written by hand: objects in order, references and offsets of four bytes.
class HandWrittenList {
 public:
  // Returns the object's index, which is the number other objects use to refer to it. Objects are
  // therefore added before those that hold them.
  uint32_t add(const std::string& body) {
    objects_.push_back(body);
    return uint32_t(objects_.size() - 1);
  }
  // The length goes into the low half of the marker, so the text must be shorter than 15 bytes.
  // The longest one used, "Playlist Items", has 14 and gives 5E.
  uint32_t text(const std::string& ascii) {
    return add(std::string(1, char(0x50 | ascii.size())) + ascii);
  }
  uint32_t array(const std::vector<uint32_t>& refs) {
    return add(marker(0xA, refs.size()) + refs_of(refs));
  }
  // Entries are given as pairs but stored as all the keys followed by all the values, so they are
  // split first.
  uint32_t dict(const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    std::vector<uint32_t> keys, values;
    for (const auto& [key, value] : entries) {
      keys.push_back(key);
      values.push_back(value);
    }
    return add(marker(0xD, entries.size()) + refs_of(keys) + refs_of(values));
  }
  // Lets a test damage an object after others refer to it. The new body may have another length,
  // because offsets are worked out only in bytes(). The reference lasts only until the next add,
  // which may move the objects.
  std::string& body(uint32_t index) { return objects_[index]; }
  // Writes the complete file with `top` as its root object. It changes nothing in the list, and
  // the offsets are computed afresh on each call.
  std::string bytes(uint32_t top) const {
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    for (const std::string& object : objects_) {
      offsets.push_back(uint32_t(out.size()));
      out += object;
    }
    const uint32_t table = uint32_t(out.size());
    for (uint32_t offset : offsets) out += be32(offset);
    out += std::string(6, '\0');
    out.push_back(4);
    out.push_back(4);
    for (uint64_t v : {uint64_t(objects_.size()), uint64_t(top), uint64_t(table)}) {
      out += be32(uint32_t(v >> 32)) + be32(uint32_t(v));
    }
    return out;
  }
  // Public and static because the tests also use it to write references into damaged objects.
  static std::string be32(uint32_t v) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
    return out;
  }

 private:
  // In file order: the position here is the object's reference number, so entries are replaced but
  // never removed or reordered.
  std::vector<std::string> objects_;
  // Counts below 15 fit in the marker: an array of 2 is A2. From 15 on, the low half is F and the
  // count follows as a four-byte integer: a dictionary of 20 is DF 12 00 00 00 14.
  static std::string marker(int type, size_t count) {
    if (count < 15) return std::string(1, char(type << 4 | int(count)));
    return std::string(1, char(type << 4 | 0xF)) + "\x12" + be32(uint32_t(count));
  }
  static std::string refs_of(const std::vector<uint32_t>& refs) {
    std::string out;
    for (uint32_t ref : refs) out += be32(ref);
    return out;
  }
};

// In the binary form only what the answer needs is read, yet the whole list is checked as
// before: a skipped value nested too deep, holding itself or naming an object past the table
// fails the file; shared tracks and items are answered as often as they are listed; a file cut
// short fails.
TEST(ItunesLibrary, BinaryListsAreCheckedWhole) {
  // {"Tracks": {"1": track}, "Playlists": [{"Name": "P", "Extra": <skipped>, "Playlist Items":
  // [item, item]}, <the same playlist>]} with one track and one item object shared.
  auto library = [](int levels, const std::string& damage) {
    HandWrittenList list;
    const uint32_t track_id = list.text("Track ID"), name_key = list.text("Name");
    // The marker 10 is an integer of one byte, here with the value 1. This one object serves as
    // the id of the track and of the item.
    const uint32_t one = list.add(std::string("\x10\x01", 2));
    const uint32_t track = list.dict({{track_id, one}, {name_key, list.text("Uno")}});
    // Both keys refer to the same track object, so the table gives Track ID 1 twice.
    const uint32_t tracks = list.dict({{list.text("1"), track}, {list.text("2"), track}});
    const uint32_t item = list.dict({{track_id, one}});
    uint32_t skipped = list.array({});
    std::vector<uint32_t> chain;
    // Wraps the empty array `levels` times: the front of the chain is the innermost wrapper and
    // the back the outermost. With 500 wrappers, the empty array and the three containers above
    // it, the nesting is 504 deep, still within 512.
    for (int i = 0; i < levels; ++i) chain.push_back(skipped = list.array({skipped}));
    // The innermost wrapper is made to hold the outermost, which closes the whole chain into a
    // loop. The reference stays within the table, so only the cycle itself is at fault.
    if (damage == "cycle") list.body(chain.front()) = "\xA1" + HandWrittenList::be32(chain.back());
    if (damage == "past the table")
      list.body(chain.front()) = "\xA1" + HandWrittenList::be32(999999);
    // A dictionary that uses the integer object as its key.
    if (damage == "key no text") skipped = list.dict({{one, one}});
    const uint32_t playlist = list.dict({{name_key, list.text("P")},
                                         {list.text("Extra"), skipped},
                                         {list.text("Playlist Items"), list.array({item, item})}});
    const uint32_t top = list.dict({{list.text("Tracks"), tracks},
                                    {list.text("Playlists"), list.array({playlist, playlist})}});
    return list.bytes(top);
  };
  const std::string p =
      R"({"nombre":"P","proxy_year":null,"tracks":[{"name":"Uno","artist":null,"album":null,)"
      R"("total_time_ms":null,"location":null,"date_added":null},{"name":"Uno","artist":null,)"
      R"("album":null,"total_time_ms":null,"location":null,"date_added":null}]})";
  const std::string whole = library(10, "");
  const std::string read_failure = "No se pudo leer el XML de iTunes: ";
  // Cutting 40 bytes removes the 32-byte trailer and the last two offsets, so the bytes then read
  // as a trailer are really offsets. The cut to 20 bytes leaves less than a header and a trailer
  // need, which gives the other message.
  const struct {
    const char* what;
    std::string bytes;
    std::string answer;  // or the error text
    bool ok;
  } table[] = {
      {"skipped value 10 deep", whole, "[" + p + "," + p + "]", true},
      {"skipped value 500 deep", library(500, ""), "[" + p + "," + p + "]", true},
      {"skipped value 600 deep", library(600, ""),
       read_failure + "la lista anida más de 512 niveles", false},
      {"skipped value that holds itself", library(10, "cycle"),
       read_failure + "un contenedor se contiene a sí mismo", false},
      {"skipped value past the table", library(10, "past the table"),
       read_failure + "referencia fuera de la tabla", false},
      {"skipped dictionary whose key is no text", library(10, "key no text"),
       read_failure + "clave que no es texto", false},
      {"cut in its offset table", whole.substr(0, whole.size() - 40),
       read_failure + "tabla de la lista binaria no válida", false},
      {"cut to its header", whole.substr(0, 20), read_failure + "lista binaria no válida", false},
  };
  TempFolder folder;
  for (const auto& row : table) {
    write_file(folder / "library.plist", row.bytes);
    kir::Outcome outcome =
        call_command("parse_itunes_library", {{"path", folder / "library.plist"}});
    ASSERT_EQ(outcome.ok, row.ok) << row.what << ": " << outcome.error;
    if (row.ok) {
      // The raw text is compared, not the parsed value, so the order of the keys and the spacing
      // are checked as well.
      EXPECT_EQ(outcome.raw_json, row.answer) << row.what;
    } else {
      EXPECT_EQ(outcome.error, row.answer) << row.what;
    }
  }
}

// The XML form is checked whole as before while only some of it is kept: a library cut short
// anywhere, or with a damaged value where nothing is read, fails with the reader's reason.
TEST(ItunesLibrary, XmlListsAreCheckedWhole) {
  const std::string whole = library_xml();
  const std::string read_failure = "No se pudo leer el XML de iTunes: ";
  // Puts a Genre, a key that never appears in the answer, right after the name of the track Dos.
  // The marker text must be present in library_xml: without it find gives npos and replace throws.
  auto with_genre = [&](const std::string& value) {
    std::string text = whole;
    const std::string at = "<key>Name</key><string>Dos</string>";
    return text.replace(text.find(at), at.size(), at + "<key>Genre</key>" + value);
  };
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<array>";
  for (int i = 0; i < 600; ++i) deep += "</array>";
  // The first cut drops the last three characters of a string tag and so ends inside markup, while
  // the second ends just after a complete tag. That is why one reports an unclosed token and the
  // other a missing element. The row with a key as the value puts two keys in a row, which leaves
  // Genre without a value.
  const struct {
    const char* what;
    std::string xml;
    std::string error;
  } table[] = {
      {"cut inside a track's tag", whole.substr(0, whole.find("Dos") - 3),
       read_failure + "unclosed token (línea 3)"},
      {"cut inside the playlists", whole.substr(0, whole.find("Vacía")),
       read_failure + "no element found (línea 3)"},
      {"cut before the end of the top dictionary", whole.substr(0, whole.rfind("</dict>")),
       read_failure + "no element found (línea 3)"},
      {"a skipped value nested too deep", with_genre(deep),
       read_failure + "la lista anida más de 512 niveles"},
      {"a skipped integer that is none", with_genre("<integer>x</integer>"),
       read_failure + "entero no válido: x"},
      {"a skipped date that is none", with_genre("<date>ayer</date>"),
       read_failure + "fecha no válida: ayer"},
      {"a skipped real that is none", with_genre("<real>.</real>"),
       read_failure + "número no válido: ."},
      {"an unknown element where nothing is read", with_genre("<nada/>"),
       read_failure + "elemento desconocido: nada"},
      {"an element inside a skipped string", with_genre("<string><b/></string>"),
       read_failure + "elemento inesperado: b"},
      {"a key without its value", with_genre("<key>x</key>"),
       read_failure + "diccionario mal formado"},
      {"a key in an array", with_genre("<array><key>x</key></array>"),
       read_failure + "clave fuera de un diccionario"},
  };
  TempFolder folder;
  for (const auto& row : table) {
    write_file(folder / "library.xml", row.xml);
    kir::Outcome outcome = call_command("parse_itunes_library", {{"path", folder / "library.xml"}});
    ASSERT_FALSE(outcome.ok) << row.what;
    EXPECT_EQ(outcome.error, row.error) << row.what;
  }
}

// The XML form is read a piece at a time: a library of a few megabytes, whose keys, numbers and
// accented names fall across the pieces' edges, answers as its binary form read whole. A file of
// /proc (whose size tells nothing of what it holds) is still read whole, as before.
TEST(ItunesLibrary, LargeLibrariesAndFilesThatAreNone) {
  std::string tracks, items;
  for (int id = 1; id <= 20000; ++id) {
    tracks += track(id, name("Canción número " + std::to_string(id) + " ñandú") +
                            "<key>Total Time</key><integer>" + std::to_string(180000 + id) +
                            "</integer><key>Location</key><string>file://localhost/C:/M%C3%BAsica/"
                            "tema%20" +
                            std::to_string(id) + ".mp3</string>");
    // Every third track is listed: 20000 / 3 gives 6666 items, the last of them id 19998 at index
    // 6665.
    if (id % 3 == 0) {
      items += "<dict><key>Track ID</key><integer>" + std::to_string(id) + "</integer></dict>";
    }
  }
  TempFolder folder;
  write_file(folder / "large.xml", std::string(kHeader) + "<dict><key>Tracks</key><dict>" + tracks +
                                       "</dict><key>Playlists</key><array><dict>" + name("Grande") +
                                       "<key>Playlist Items</key><array>" + items +
                                       "</array></dict></array></dict></plist>");
  // Makes sure the file is past 4,194,304 bytes, so that it really is read in many pieces.
  ASSERT_GT(std::filesystem::file_size(folder / "large.xml"), 4u << 20);
  const json answer = parse(folder / "large.xml");
  ASSERT_EQ(answer.size(), 1u);
  ASSERT_EQ(answer[0]["tracks"].size(), 6666u);
  EXPECT_EQ(answer[0]["tracks"][6665]["name"], "Canción número 19998 ñandú");
  EXPECT_EQ(answer[0]["tracks"][6665]["location"], "C:\\Música\\tema 19998.mp3");
  const std::string binary = to_binary(folder, "large.xml", "large.plist");
  // A plain condition instead of GTEST_SKIP, because the check below must run without python3 too.
  if (!binary.empty()) {
    EXPECT_EQ(parse(binary), answer);
  }

  kir::Outcome outcome = call_command("parse_itunes_library", {{"path", "/proc/self/status"}});
  EXPECT_EQ(outcome.error, "No se pudo leer el XML de iTunes: syntax error (línea 1)");
}

}  // namespace
