// The file-system bridge on real files, folders and links in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "bridges/bridges.hpp"
#include "bridges/fs_ops.hpp"
#include "core/base64.hpp"
#include "core/settings.hpp"
#include "core/utf8.hpp"
#include "test_grants.hpp"

namespace fs = std::filesystem;
using kir::json;
using kir::Outcome;

namespace {

// Sends JSON operations to the file-system bridge and checks both its answer and what is really on
// the disk afterwards. A fixture gives each test a fresh temporary folder, a set of grants over it
// and a bridge that uses both. An operation goes through `handle`, whose callback fulfils a
// promise, and the helpers wait on the matching future and unwrap either the value or the error
// text. Files are prepared and inspected with the standard library, so the bridge is not used to
// vouch for its own work. The bridge must exist after the settings and grants are filled, and go
// before the folder is removed.
const std::string kMissing = "No such file or directory (os error 2)";

class FsBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kir-fs-XXXXXX").string();
    // `mkdtemp` replaces the six X's inside `pattern` itself, so the string holds the real folder
    // name only after this call, and `root_` has to be taken from it afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // These two folders are only named here, not created; a test that wants them on the disk has
    // to make them.
    settings_.app_data_dir = (root_ / "data").string();
    settings_.app_cache_dir = (root_ / "cache").string();
    grants_ = kir::testing::grants_of(root_);
    bridge_ = kir::make_fs_bridge(settings_, *grants_);
  }
  void TearDown() override {
    // The bridge is destroyed while the grants it holds and its folder still exist; removing the
    // folder first would pull files away from under a live bridge.
    bridge_.reset();
    fs::remove_all(root_);
  }

  std::string at(const std::string& name) const { return (root_ / name).string(); }

  // Starts an operation without waiting, so that a test can have several under way. The promise is
  // shared because a lambda owning a `std::promise` could not be copied, and because it must
  // outlive this function. The callback may answer once: a second `set_value` throws. If the
  // callback is dropped unanswered, the future's `get` throws instead of waiting.
  std::future<Outcome> send(json operation) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    bridge_->handle(operation, [promise](Outcome o) { promise->set_value(std::move(o)); });
    return future;
  }
  // Blocks until the answer comes, with no time limit, so an operation that keeps its callback and
  // does not answer hangs the test.
  Outcome call(json operation) { return send(std::move(operation)).get(); }

  // The answer's value; a raw JSON answer (the bytes of read_file) is parsed.
  json ok(json operation) {
    // Passes a copy, since `operation` is still needed for the failure message below.
    Outcome o = call(operation);
    // A refused operation is recorded as a failure but the helper goes on and returns whatever
    // value the outcome has; the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(o.ok) << operation.dump() << " -> " << o.error;
    return o.raw_json.empty() ? json(o.value) : json::parse(o.raw_json);
  }
  // The mirror of `ok`: success counts as the failure here, and the text is returned for the test
  // to compare.
  std::string error(json operation) {
    Outcome o = call(operation);
    EXPECT_FALSE(o.ok) << operation.dump();
    return o.error;
  }

  // Reads straight from the disk in binary, past the bridge, so a wrong conversion made both when
  // writing and when reading cannot cancel out. A file that cannot be opened also gives an empty
  // string, so comparing with "" does not prove that the file exists.
  std::string read(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Replaces any previous contents. The stream is a temporary, closed at the end of the statement,
  // so the bytes are in the file before the next operation is sent. Parent folders are not made.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }

  // Stays empty until `mkdtemp` has succeeded; names given to `at`, `read` and `write` are
  // resolved against it.
  fs::path root_;
  kir::Settings settings_;
  std::unique_ptr<kir::Grants> grants_;  // before the bridge, which holds it
  std::unique_ptr<kir::Bridge> bridge_;
};

TEST_F(FsBridgeTest, WritesAndReadsBytesAndText) {
  // All 256 byte values, among them NUL, line ends and bytes that are not valid UTF-8, so any
  // treatment of the data as text would change the file.
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes.push_back(char(i));
  ok({{"op", "write_file"}, {"path", at("bytes.bin")}, {"data", kir::base64_encode(all_bytes)}});
  EXPECT_EQ(read("bytes.bin"), all_bytes);
  EXPECT_EQ(ok({{"op", "read_file"}, {"path", at("bytes.bin")}}), kir::base64_encode(all_bytes));
  // The appended data is decoded on its own and added as bytes: "++" travels as "Kys=" and the
  // file grows from 256 to 258 bytes.
  ok({{"op", "write_file"},
      {"path", at("bytes.bin")},
      {"data", kir::base64_encode("++")},
      {"append", true}});
  EXPECT_EQ(read("bytes.bin"), all_bytes + "++");

  // The first write makes the file and the second, with `append`, keeps it; the third one below,
  // without `append`, starts it again.
  ok({{"op", "write_text_file"}, {"path", at("a.txt")}, {"text", "primera línea\n"}});
  ok({{"op", "write_text_file"}, {"path", at("a.txt")}, {"text", "otra\n"}, {"append", true}});
  EXPECT_EQ(ok({{"op", "read_text_file"}, {"path", at("a.txt")}}), "primera línea\notra\n");
  ok({{"op", "write_text_file"}, {"path", at("a.txt")}, {"text", "nuevo"}});  // truncates
  EXPECT_EQ(read("a.txt"), "nuevo");

  // With `sync` the bytes are flushed to the disk before the answer; the file is the same.
  ok({{"op", "write_file"},
      {"path", at("app.db.incoming")},
      {"data", kir::base64_encode(all_bytes)},
      {"sync", true}});
  EXPECT_EQ(read("app.db.incoming"), all_bytes);
  // Tries `sync` with both ways of opening: replacing "nuevo" here, then adding one character to
  // the result.
  ok({{"op", "write_text_file"}, {"path", at("a.txt")}, {"text", "ñandú"}, {"sync", true}});
  ok({{"op", "write_text_file"},
      {"path", at("a.txt")},
      {"text", "+"},
      {"append", true},
      {"sync", true}});
  EXPECT_EQ(read("a.txt"), "ñandú+");
  // A rename into place (which flushes the folder) gives the synced file its name whole.
  write("app.db", "old catalogue");
  // The target already exists with other contents, so the rename has to replace it rather than
  // refuse.
  ok({{"op", "rename"}, {"from", at("app.db.incoming")}, {"to", at("app.db")}});
  EXPECT_EQ(read("app.db"), all_bytes);
  EXPECT_FALSE(fs::exists(root_ / "app.db.incoming"));
  // A sync into a missing folder fails like any write.
  EXPECT_EQ(
      error({{"op", "write_text_file"}, {"path", at("nada/a.txt")}, {"text", "x"}, {"sync", true}}),
      kMissing);

  // An empty file reads as empty, in both forms.
  ok({{"op", "create"}, {"path", at("a.txt")}});
  // `create` met a file that held "ñandú+", so the empty result shows that it truncates an
  // existing file as well as making new ones.
  EXPECT_EQ(read("a.txt"), "");
  EXPECT_EQ(ok({{"op", "read_file"}, {"path", at("a.txt")}}), "");
  EXPECT_EQ(ok({{"op", "read_text_file"}, {"path", at("a.txt")}}), "");
}

// A file's first bytes, to tell what it is without reading it whole: at most as many as asked,
// fewer from a shorter file, and the read's own refusals as for the whole file.
TEST_F(FsBridgeTest, ReadsTheFirstBytesOfAFile) {
  // Byte number i has the value i, so a head of 16 must be exactly the bytes 0x00 to 0x0F, and any
  // other starting point would show.
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes.push_back(char(i));
  write("bytes.bin", all_bytes);
  write("empty.bin", "");
  // A large sparse file: only its first bytes are read.
  {
    // The inner block closes the stream, so the text has reached the file before its size is
    // changed.
    std::ofstream out(root_ / "sparse.db", std::ios::binary);
    out << "SQLite format 3";
  }
  // Grows the file to 3 GiB without writing the added part. The shift is done in 64 bits because
  // the result, 3221225472, does not fit in a signed 32-bit int.
  fs::resize_file(root_ / "sparse.db", uint64_t(3) << 30);
  struct Case {
    std::string file;
    json head;
    std::string bytes;
  };
  // The two ends of the accepted range, 1 and 65536, are both here. Asking 65536 of a 256-byte
  // file gives the 256 bytes and no error, and 15 is the exact length of the text at the start of
  // the sparse file.
  const Case cases[] = {
      {"bytes.bin", 16, all_bytes.substr(0, 16)},
      {"bytes.bin", 1, all_bytes.substr(0, 1)},
      {"bytes.bin", 65536, all_bytes},
      {"empty.bin", 16, ""},
      {"sparse.db", 15, "SQLite format 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ok({{"op", "read_file"}, {"path", at(c.file)}, {"head", c.head}}),
              kir::base64_encode(c.bytes))
        << c.file << " " << c.head;
  }
  // Just outside the range on both sides (0 and 65537), then a negative, a fraction and a number
  // sent as text. The message only has to mention the field, so its wording can change freely.
  for (json head : {json(0), json(-1), json(65537), json(1.5), json("16")}) {
    EXPECT_NE(error({{"op", "read_file"}, {"path", at("bytes.bin")}, {"head", head}}).find("head"),
              std::string::npos)
        << head;
  }
  EXPECT_EQ(error({{"op", "read_file"}, {"path", at("nope.bin")}, {"head", 16}}), kMissing);
  fs::create_directory(root_ / "folder");
  EXPECT_EQ(error({{"op", "read_file"}, {"path", at("folder")}, {"head", 16}}),
            "Is a directory (os error 21)");
}

// Invalid bytes do not make the read fail: each broken piece becomes one U+FFFD and the valid text
// around it stays.
TEST_F(FsBridgeTest, ReadsTextReplacingInvalidSequences) {
  struct Case {
    std::string bytes, text;
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // The count of marks follows how far a sequence was valid. E2 82 is a good start of three bytes,
  // so cut short it gives one mark. C0 can start nothing, ED may not be followed by A0, nor F4 by
  // 90, so there each byte gets its own. Some literals are split in two because "\xFFb" would be
  // read as a single hex escape.
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xEF\xBB\xBF{\"state\":2}", "{\"state\":2}"},  // a byte order mark is dropped
      {"ni\xC3\xB1o \xF0\x9F\x8E\xB5", "ni\xC3\xB1o \xF0\x9F\x8E\xB5"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},  // cut short at the end
      {"\xE2\x82"
       "x",
       r + "x"},                            // cut short before a plain byte
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    write("t.txt", c.bytes);
    EXPECT_EQ(ok({{"op", "read_text_file"}, {"path", at("t.txt")}}), c.text);
  }
  // Calls the conversion directly, with no file between. After E0 the next byte must be at least
  // A0, so 80 breaks the sequence at once and the three bytes give three marks.
  EXPECT_EQ(kir::replace_invalid_utf8("\xE0\x80\x80"), r + r + r);
}

// Two families of texts are fixed here word for word: the system's errors with their number in
// brackets, and the bridge's own refusals of malformed requests, in Spanish.
TEST_F(FsBridgeTest, AnswersTheSystemsErrorTexts) {
  fs::create_directories(root_ / "folder");
  write("file.txt", "x");
  struct Case {
    json operation;
    std::string expected;
  };
  // The path with a NUL is built with its length, 7, because without it the string would end at
  // "/tmp", a valid path, and the case would test nothing. The negative and fractional lengths are
  // aimed at a file that exists, so the length alone is at fault.
  const Case cases[] = {
      {{{"op", "read_file"}, {"path", at("nope.bin")}}, kMissing},
      {{{"op", "read_text_file"}, {"path", at("nope.txt")}}, kMissing},
      {{{"op", "stat"}, {"path", at("nope")}}, kMissing},
      {{{"op", "read_dir"}, {"path", at("nope")}}, kMissing},
      {{{"op", "copy_file"}, {"from", at("nope")}, {"to", at("b")}}, kMissing},
      {{{"op", "rename"}, {"from", at("nope")}, {"to", at("b")}}, kMissing},
      {{{"op", "remove"}, {"path", at("nope")}}, kMissing},
      {{{"op", "truncate"}, {"path", at("nope")}}, kMissing},
      // No parent folders are made.
      {{{"op", "write_text_file"}, {"path", at("no/such/dir/a.txt")}, {"text", "x"}}, kMissing},
      {{{"op", "write_file"}, {"path", at("no/a.bin")}, {"data", ""}}, kMissing},
      {{{"op", "create"}, {"path", at("no/a.txt")}}, kMissing},
      {{{"op", "read_dir"}, {"path", at("file.txt")}}, "Not a directory (os error 20)"},
      {{{"op", "read_file"}, {"path", at("folder")}}, "Is a directory (os error 21)"},
      {{{"op", "copy_file"}, {"from", at("folder")}, {"to", at("b")}},
       "Is a directory (os error 21)"},
      {{{"op", "write_file"}, {"path", at("x.bin")}, {"data", "no es base64!"}},
       "los datos no son base64 válido"},
      {{{"op", "read_file"}, {"path", "relative/file.txt"}},
       "la ruta no es absoluta: relative/file.txt"},
      {{{"op", "stat"}}, "falta la ruta `path`"},
      {{{"op", "stat"}, {"path", ""}}, "la ruta está vacía"},
      {{{"op", "stat"}, {"path", std::string("/tmp\0/x", 7)}}, "la ruta contiene un carácter nulo"},
      {{{"op", "write_text_file"}, {"path", at("y.txt")}}, "falta el campo `text`"},
      {{{"op", "truncate"}, {"path", at("file.txt")}, {"len", -1}},
       "la longitud debe ser un entero no negativo"},
      {{{"op", "truncate"}, {"path", at("file.txt")}, {"len", 1.5}},
       "la longitud debe ser un entero no negativo"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.operation), c.expected) << c.operation.dump();
  // The data that is not base64 has to be refused before the target is opened, or an empty x.bin
  // would be left behind. In the same way, the refused truncations must leave file.txt as it was.
  EXPECT_FALSE(fs::exists(root_ / "x.bin"));
  EXPECT_EQ(read("file.txt"), "x");
}

TEST_F(FsBridgeTest, ReadsAFolderWithTheKindsOfItsEntriesAndOfLinkTargets) {
  fs::create_directories(root_ / "dir" / "sub");
  write("dir/song.mp3", "x");
  write("dir/.hidden", "");
  fs::create_symlink(root_ / "dir" / "song.mp3", root_ / "dir" / "to-file");
  fs::create_symlink(root_ / "dir" / "sub", root_ / "dir" / "to-dir");
  // The target is not there, so this entry has no kind to report: it must still be listed, as a
  // link that is neither file nor folder.
  fs::create_symlink(root_ / "dir" / "gone", root_ / "dir" / "dangling");
  auto entry = [](const char* name, bool is_file, bool is_dir, bool is_link) {
    return json{
        {"name", name}, {"isFile", is_file}, {"isDirectory", is_dir}, {"isSymlink", is_link}};
  };
  // Arrays compare in order, so this also fixes that entries come sorted by name, whatever order
  // the system lists them in; the dot of ".hidden" sorts before the letters.
  EXPECT_EQ(
      ok({{"op", "read_dir"}, {"path", at("dir")}}),
      json::array({entry(".hidden", true, false, false), entry("dangling", false, false, true),
                   entry("song.mp3", true, false, false), entry("sub", false, true, false),
                   entry("to-dir", false, true, true), entry("to-file", true, false, true)}));
  // A folder with nothing in it answers an empty array, not null.
  EXPECT_EQ(ok({{"op", "read_dir"}, {"path", at("dir/sub")}}), json::array());
}

TEST_F(FsBridgeTest, StatsSizeTimeAndKindFollowingLinks) {
  write("song.mp3", std::string(1234, 'a'));
  // 2025-01-31T09:05:07.042Z
  const int64_t when_ms = 1738314307042;
  // Splits the milliseconds into seconds and nanoseconds: 1738314307042 gives 1738314307 s and
  // 42000999 ns. The extra 999 ns must be dropped from the answer, which counts whole
  // milliseconds. The first entry is the access time and the second the modification time.
  struct timespec times[2] = {{when_ms / 1000, (when_ms % 1000) * 1000000 + 999},
                              {when_ms / 1000, (when_ms % 1000) * 1000000 + 999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("song.mp3").c_str(), times, 0), 0);
  fs::create_symlink(root_ / "song.mp3", root_ / "link.mp3");
  fs::create_directories(root_ / "folder");
  write("locked.txt", "");
  fs::permissions(root_ / "locked.txt", fs::perms(0444));

  json file = ok({{"op", "stat"}, {"path", at("song.mp3")}});
  // The whole object is compared, so a field added to or missing from the answer fails here too.
  EXPECT_EQ(file, json({{"size", 1234},
                        {"mtime", when_ms},
                        {"isFile", true},
                        {"isDirectory", false},
                        {"isSymlink", false},
                        {"readonly", false}}));
  json link = ok({{"op", "stat"}, {"path", at("link.mp3")}});
  // Size, time and kind come from the target, while `isSymlink` speaks of the path itself; that is
  // why a link to a file has both `isFile` and `isSymlink` true.
  EXPECT_EQ(link["size"], 1234);
  EXPECT_EQ(link["mtime"], when_ms);
  EXPECT_EQ(link["isFile"], true);
  EXPECT_EQ(link["isSymlink"], true);
  json folder = ok({{"op", "stat"}, {"path", at("folder")}});
  EXPECT_EQ(folder["isDirectory"], true);
  EXPECT_EQ(folder["isFile"], false);
  EXPECT_EQ(ok({{"op", "stat"}, {"path", at("locked.txt")}})["readonly"], true);
}

TEST_F(FsBridgeTest, TellsWhetherAPathExists) {
  write("here.txt", "");
  fs::create_symlink(root_ / "gone", root_ / "dangling");
  struct Case {
    std::string path;
    bool exists;
  };
  // A path that runs through a file ("here.txt/below") makes the system report an error, yet the
  // answer must be a plain false. A dangling link is false too, since the question is asked of its
  // target.
  const Case cases[] = {{at("here.txt"), true},
                        {root_.string(), true},
                        {at("nope.txt"), false},
                        {at("here.txt/below"), false},
                        {at("dangling"), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ok({{"op", "exists"}, {"path", c.path}}), c.exists) << c.path;
  }
}

TEST_F(FsBridgeTest, CopiesRenamesAndTruncates) {
  write("auth.json", "secreto");
  fs::permissions(root_ / "auth.json", fs::perms(0600));
  // 25 bytes against the 7 of the source: if the copy did not cut the old file, its tail would
  // remain after "secreto".
  write("copy.json", "older and longer contents");
  ok({{"op", "copy_file"}, {"from", at("auth.json")}, {"to", at("copy.json")}});
  EXPECT_EQ(read("copy.json"), "secreto");
  // The destination existed with its own mode, so 0600 here means that the source's permissions
  // were carried over; a copy of a private file must not become readable by others.
  EXPECT_EQ(fs::status(root_ / "copy.json").permissions() & fs::perms::all, fs::perms(0600));
  ok({{"op", "copy_file"}, {"from", at("auth.json")}, {"to", at("new.json")}});
  EXPECT_EQ(read("new.json"), "secreto");
  // With `sync` the copy is flushed to the disk before the answer; the file is the same.
  ok({{"op", "copy_file"}, {"from", at("auth.json")}, {"to", at("synced.json")}, {"sync", true}});
  EXPECT_EQ(read("synced.json"), "secreto");

  // Copying a file onto itself (also through a link) must not empty it.
  fs::create_symlink(root_ / "auth.json", root_ / "alias.json");
  // Both names lead to the source file, so a copy that truncated its destination before noticing
  // would lose the contents. Only a non-empty error is required, since the two cases need not be
  // refused for the same reason.
  for (const char* to : {"auth.json", "alias.json"}) {
    EXPECT_NE(error({{"op", "copy_file"}, {"from", at("auth.json")}, {"to", at(to)}}), "");
    EXPECT_EQ(read("auth.json"), "secreto");
  }

  ok({{"op", "rename"}, {"from", at("new.json")}, {"to", at("moved.json")}});
  EXPECT_FALSE(fs::exists(root_ / "new.json"));
  EXPECT_EQ(read("moved.json"), "secreto");

  // A length of 3 cuts "secreto" to "sec"; without `len`, as in the next call, the length is 0 and
  // the file is emptied.
  ok({{"op", "truncate"}, {"path", at("moved.json")}, {"len", 3}});
  EXPECT_EQ(read("moved.json"), "sec");
  ok({{"op", "truncate"}, {"path", at("moved.json")}});
  EXPECT_EQ(read("moved.json"), "");
}

TEST_F(FsBridgeTest, RemovesFilesLinksAndFolders) {
  fs::create_directories(root_ / "full" / "inner");
  write("full/a.txt", "a");
  write("full/inner/b.txt", "b");
  fs::create_directories(root_ / "empty");
  fs::create_directories(root_ / "target");
  write("target/keep.txt", "keep");
  fs::create_symlink(root_ / "target", root_ / "link");
  write("file.txt", "");

  // Without `recursive` a folder with contents is refused as a whole; the check after it makes
  // sure that nothing inside was deleted on the way.
  EXPECT_EQ(error({{"op", "remove"}, {"path", at("full")}}), "Directory not empty (os error 39)");
  EXPECT_TRUE(fs::exists(root_ / "full" / "inner" / "b.txt"));
  ok({{"op", "remove"}, {"path", at("full")}, {"recursive", true}});
  EXPECT_FALSE(fs::exists(root_ / "full"));

  ok({{"op", "remove"}, {"path", at("empty")}});
  EXPECT_FALSE(fs::exists(root_ / "empty"));
  ok({{"op", "remove"}, {"path", at("file.txt")}});
  EXPECT_FALSE(fs::exists(root_ / "file.txt"));
  // A link goes, what it points to stays, even when removing recursively.
  ok({{"op", "remove"}, {"path", at("link")}, {"recursive", true}});
  // `is_symlink` looks at the link and not at its target, which still exists at this point.
  EXPECT_FALSE(fs::is_symlink(root_ / "link"));
  EXPECT_EQ(read("target/keep.txt"), "keep");
}

TEST_F(FsBridgeTest, NeverWritesThroughALinkAndReadsOnlyRegularFiles) {
  // What a link points to lives elsewhere: "outside" stands for a folder the page must not reach
  // through a link the user keeps in a granted one.
  fs::create_directories(root_ / "outside" / "inner");
  write("outside/profile", "the user's own file");
  write("outside/inner/keep.txt", "keep");
  fs::create_symlink(root_ / "outside", root_ / "folder-link");
  fs::create_symlink(root_ / "outside" / "profile", root_ / "file-link");
  // Reading this device never reaches an end, so the bridge has to look at the kind of file before
  // reading it whole.
  fs::create_symlink("/dev/zero", root_ / "zero-link");
  // Opening a pipe normally waits for the other end, and nobody opens it here: an operation that
  // did so would never answer and the test would hang.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  write("song.mp3", "ID3");
  const std::string through = "no se escribe a través de un enlace: " + at("file-link");

  struct Case {
    const char* label;
    json operation;
    std::string expected;  // "ok", or the error text
  };
  // The cases run in this order on the same folder. The trailing slash in the first makes the
  // system resolve the link to its target, so a recursive removal that passed the path on
  // unchanged could empty "outside". The last one checks that the refused operations left the pipe
  // in place.
  const std::vector<Case> cases = {
      {"remove \"link/\" removes the link, not what is inside its target",
       {{"op", "remove"}, {"path", at("folder-link") + "/"}, {"recursive", true}},
       "ok"},
      {"write bytes through a link",
       {{"op", "write_file"}, {"path", at("file-link")}, {"data", kir::base64_encode("x")}},
       through},
      {"write text through a link",
       {{"op", "write_text_file"}, {"path", at("file-link")}, {"text", "x"}, {"append", true}},
       through},
      {"create through a link", {{"op", "create"}, {"path", at("file-link")}}, through},
      {"truncate through a link", {{"op", "truncate"}, {"path", at("file-link")}}, through},
      {"copy onto a link",
       {{"op", "copy_file"}, {"from", at("song.mp3")}, {"to", at("file-link")}},
       through},
      {"read a pipe",
       {{"op", "read_file"}, {"path", at("pipe")}},
       "no es un archivo común: " + at("pipe")},
      {"read a device through a link",
       {{"op", "read_text_file"}, {"path", at("zero-link")}},
       "no es un archivo común: " + at("zero-link")},
      {"write into a pipe",
       {{"op", "write_text_file"}, {"path", at("pipe")}, {"text", "x"}},
       "no es un archivo común: " + at("pipe")},
      {"copy a pipe",
       {{"op", "copy_file"}, {"from", at("pipe")}, {"to", at("copia")}},
       "no es un archivo común: " + at("pipe")},
      {"a pipe still exists", {{"op", "exists"}, {"path", at("pipe")}}, "ok"},
  };
  for (const Case& c : cases) {
    // Uses `call`, not `ok` or `error`, because the table mixes successes and refusals.
    Outcome o = call(c.operation);
    EXPECT_EQ(o.ok ? "ok" : o.error, c.expected) << c.label;
  }
  // `symlink_status` does not follow the link, so this shows that the link itself is gone and not
  // merely its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "folder-link")));
  EXPECT_EQ(read("outside/inner/keep.txt"), "keep");
  EXPECT_EQ(read("outside/profile"), "the user's own file");
  EXPECT_TRUE(fs::is_symlink(root_ / "file-link"));
  EXPECT_FALSE(fs::exists(root_ / "copia"));
}

TEST_F(FsBridgeTest, RunsOperationsInOrderAndAnswersLargeFiles) {
  std::string big(8 * 1024 * 1024 + 1, '\0');
  // Gives neighbouring bytes different values: 0 for i = 0, then 7919 >> 3 = 989, which is 0xDD in
  // its low byte, then 0xBB.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 3);
  // All three are sent before any answer is awaited, and each depends on the one before: a read
  // that overtook the write would find no file, and a removal that overtook the read would take it
  // away.
  auto write_answer =
      send({{"op", "write_file"}, {"path", at("big.bin")}, {"data", kir::base64_encode(big)}});
  auto read_answer = send({{"op", "read_file"}, {"path", at("big.bin")}});
  auto remove_answer = send({{"op", "remove"}, {"path", at("big.bin")}});
  EXPECT_TRUE(write_answer.get().ok);
  Outcome read = read_answer.get();
  // Stops here on a failure, since the next line would otherwise parse an answer that is not
  // there.
  ASSERT_TRUE(read.ok) << read.error;
  // The raw answer is a JSON string holding base64, so it is undone in two steps: first the JSON,
  // then the base64.
  EXPECT_EQ(kir::base64_decode(json::parse(read.raw_json).get<std::string>()), big);
  EXPECT_TRUE(remove_answer.get().ok);
}

TEST_F(FsBridgeTest, AnswersTheProgramsFolders) {
  const char* home = std::getenv("HOME");
  json paths = ok({{"op", "paths"}});
  EXPECT_EQ(paths["appDataDir"], settings_.app_data_dir);
  EXPECT_EQ(paths["appCacheDir"], settings_.app_cache_dir);
  // `HOME` may be unset or relative in the environment that runs the tests; the home folder is
  // compared only when it is an absolute path.
  if (home != nullptr && home[0] == '/') {
    EXPECT_EQ(paths["homeDir"], home);
  }
  EXPECT_EQ(paths["separator"], "/");
}

}  // namespace
