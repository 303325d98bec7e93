// The ZIP commands through the command table, on real files in temporary folders. Archives with
// hand-made names and damaged data are written, and the written headers read back, by Python's
// zipfile module: an independent reader and writer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "commands/table.hpp"
#include "test_grants.hpp"

using kir::json;
using kir::Outcome;
namespace fs = std::filesystem;

namespace {

// Runs a command by its table name, as the other tests do through answer(). A name the table does
// not hold becomes a failed Outcome, so a mistyped name shows up as a readable mismatch instead of
// a null dereference.
Outcome call(const char* name, const json& args) {
  const kir::commands::Command* command = kir::commands::find_command(name);
  if (command == nullptr) return Outcome::failure(std::string("no such command ") + name);
  return kir::commands::run_command(*command, args, {}, kir::testing::temporary_folder_grants());
}

// Flattens an Outcome into one string, so that a test compares success and failure alike: a
// failure gets the prefix "error: ", ready-made JSON passes through unchanged, and any other value
// is dumped. A command that succeeds with a null value therefore answers "null", which is what the
// zip_files tests expect.
std::string answer(const char* name, const json& args) {
  Outcome outcome = call(name, args);
  if (!outcome.ok) return "error: " + outcome.error;
  return outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json;
}

// The stream is closed, and so flushed, when it goes out of scope; a command or script that runs
// right after the call finds the bytes in the file. A file that exists is cut to nothing first.
void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Binary mode and stream-buffer iterators keep every byte, line ends and NULs included. A path
// that cannot be opened reads as an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a Python script with the folder as its working directory; answers its standard output.
std::string python(const fs::path& folder, const std::string& script) {
  // The script stays in the folder and each later call overwrites it, so a test that lists the
  // folder has to expect script.py there.
  fs::path file = folder / "script.py";
  write_bytes(file, script);
  // Changing folder first lets the scripts open archives by bare names such as 'out.zip'. The
  // single quotes are enough because the folder's path is the fixed pattern plus the characters
  // mkdtemp chose.
  std::string command = "cd '" + folder.string() + "' && python3 script.py";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  // The exit status is not looked at and only standard output is captured. A script that stops
  // early shows itself through output or files that its caller then misses.
  pclose(pipe);
  return output;
}

// Gives each test a new folder of its own and deletes it with all its contents afterwards, so
// tests share no files and may use the same names.
class ZipCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, which is why this is a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/kir-zip-XXXXXX";
    dir_ = fs::path(mkdtemp(pattern));
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The seed is fixed, so the same size gives the same bytes on every run and a test may call it
// again for equal content. Bytes 0, 7, 14 and so on are the low byte of a random number; the rest
// follow a cycle of 13 letters, so byte 1 is 'b' and byte 8 is 'i'. The result is binary data that
// packs only in part.
std::string random_bytes(size_t size) {
  std::mt19937 gen(42);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(i % 7 == 0 ? gen() : 'a' + i % 13);
  return bytes;
}

TEST_F(ZipCommands, PacksAndUnpacksRoundTrip) {
  std::string db = random_bytes(300 * 1024);
  write_bytes(dir_ / "app.db", db);
  write_bytes(dir_ / "config.json", "{\"appTheme\":{}}");
  write_bytes(dir_ / "empty", "");
  // Each source takes another accepted form: an object, a pair in the order source then name, and
  // an object with its keys swapped and an extra key "x", which must be ignored. The last one is
  // also an empty file with a folder in its name.
  json sources =
      json::array({json{{"src", (dir_ / "app.db").string()}, {"name", "app.db"}},
                   json::array({(dir_ / "config.json").string(), "config.json"}),
                   json{{"name", "sub/empty"}, {"src", (dir_ / "empty").string()}, {"x", 1}}});
  ASSERT_EQ(answer("zip_files", {{"sources", sources}, {"dst", (dir_ / "out.zip").string()}}),
            "null");

  // Neither "deep" nor "unpacked" exists yet, so unzip_file has to make the whole chain of
  // folders.
  fs::path target = dir_ / "deep" / "unpacked";
  // The answer lists the entry names as stored, in archive order, not the paths written on disk.
  EXPECT_EQ(
      answer("unzip_file", {{"src", (dir_ / "out.zip").string()}, {"dstDir", target.string()}}),
      R"(["app.db","config.json","sub/empty"])");
  EXPECT_EQ(read_bytes(target / "app.db"), db);
  EXPECT_EQ(read_bytes(target / "config.json"), "{\"appTheme\":{}}");
  EXPECT_EQ(read_bytes(target / "sub" / "empty"), "");

  // Unpacking again replaces the files.
  write_bytes(target / "app.db", "changed");
  EXPECT_EQ(
      answer("unzip_file", {{"src", (dir_ / "out.zip").string()}, {"dstDir", target.string()}}),
      R"(["app.db","config.json","sub/empty"])");
  // The old content was much shorter than the entry, so equality here shows that the file was
  // written whole and not left as it was.
  EXPECT_EQ(read_bytes(target / "app.db"), db);
}

// Both entries must carry the same date, system, versions and attributes although their sources
// were written just now: the headers do not depend on the clock or on the source files. The second
// name has a letter outside ASCII to bring out the one field that may differ, the flags.
TEST_F(ZipCommands, WritesTheFixedEntryHeaders) {
  write_bytes(dir_ / "a", random_bytes(5000));
  write_bytes(dir_ / "b", "hola");
  json sources = json::array({json{{"src", (dir_ / "a").string()}, {"name", "app.db"}},
                              json{{"src", (dir_ / "b").string()}, {"name", "canción.txt"}}});
  ASSERT_EQ(answer("zip_files", {{"sources", sources}, {"dst", (dir_ / "out.zip").string()}}),
            "null");
  std::string report = python(dir_, R"(
import zipfile, json
z = zipfile.ZipFile('out.zip')
assert z.testzip() is None
out = {'comment': z.comment.decode()}
for i in z.infolist():
    out[i.filename] = [i.compress_type, list(i.date_time), i.create_system, i.create_version,
        i.extract_version, hex(i.external_attr), hex(i.flag_bits), i.extra.hex(), i.comment.decode()]
data = open('out.zip', 'rb').read()
# The data follows each local header at once: no extra field there either.
out['local_extra'] = [int.from_bytes(data[i.header_offset + 28:i.header_offset + 30], 'little')
                      for i in z.infolist()]
print(json.dumps(out, ensure_ascii=False, sort_keys=True))
)");
  json got = json::parse(report);
  // The order is that of the list in the script. 8 is Deflate, 1980-01-01 is the earliest date ZIP
  // can hold, 3 is Unix, and 20 stands for version 2.0. The upper half of the attributes, 0x81a4,
  // is octal 100644: a regular file with mode rw-r--r--.
  json fixed = {8, {1980, 1, 1, 0, 0, 0}, 3, 20, 20, "0x81a40000"};
  json first = fixed, second = fixed;
  first.insert(first.end(), {"0x0", "", ""});
  // Flag bit 11 (0x800) says that the name is UTF-8. It is set for "canción.txt" and left clear
  // for the plain ASCII "app.db"; the two empty strings are the extra field and the comment.
  second.insert(second.end(), {"0x800", "", ""});
  EXPECT_EQ(got["app.db"], first);
  EXPECT_EQ(got["canción.txt"], second);
  EXPECT_EQ(got["comment"], "");
  EXPECT_EQ(got["local_extra"], json::array({0, 0}));
}

// A name that is not acceptable is skipped without failing the command; the answer simply leaves
// it out. What counts is the depth along the path: "a/../b" goes 1, 0, 1 and stays inside, while
// "a/../../b" goes 1, 0, -1 and leaves. Drive letters, absolute paths and climbing with
// backslashes are refused on Linux too, and "dir/" names a folder, which is not written.
TEST_F(ZipCommands, SkipsNamesThatLeadOutsideTheFolderOrHoldANul) {
  python(dir_, R"(
import zipfile
# A NUL stays in the stored name: the reader makes it a blank ("a b.txt"), which is safe to
# write, so only the name as stored tells it.
names = ['../b', 'a/../../b', 'C:/x', '/x', '\\\\srv\\s\\x', 'c:x', 'a\\..\\..\\b', 'a/../b', 'dir/', 'ok/./f',
         'a\x00b.txt', 'ok/c\x00.txt', 'ñ\x00.txt']
with zipfile.ZipFile('names.zip', 'w') as z:
    for n in names:
        info = zipfile.ZipInfo('placeholder')
        info.filename = n  # kept exactly as given, not normalised
        z.writestr(info, 'data of ' + n)
)");
  // Two levels below the test's folder, so that an entry climbing out by one or two levels would
  // still land inside it, where the checks below can see it.
  fs::path target = dir_ / "x" / "y";
  // The first name is reported as stored, though its content lands in "b" directly under the
  // target.
  EXPECT_EQ(
      answer("unzip_file", {{"src", (dir_ / "names.zip").string()}, {"dstDir", target.string()}}),
      R"(["a/../b","ok/./f"])");
  EXPECT_EQ(read_bytes(target / "b"), "data of a/../b");
  EXPECT_EQ(read_bytes(target / "ok" / "f"), "data of ok/./f");
  EXPECT_FALSE(fs::exists(dir_ / "x" / "b"));
  EXPECT_FALSE(fs::exists(dir_ / "b"));
  EXPECT_FALSE(fs::exists(target / "dir"));
  // The whole tree is compared, not only the expected files, so a stray one under any name is
  // noticed. Sorting is needed because the directory iterator promises no order.
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir_))
    left.push_back(entry.path().string());
  std::sort(left.begin(), left.end());
  std::string listing;
  for (const auto& path : left) listing += path.substr(dir_.string().size()) + " ";
  // "a/../b" is written as the path reads, so the folder "a" above it is made on the way.
  EXPECT_EQ(listing, "/names.zip /script.py /x /x/y /x/y/a /x/y/b /x/y/ok /x/y/ok/f ");
}

TEST_F(ZipCommands, DecodesCodePage437Names) {
  // The replaced method makes zipfile store the name in code page 437 with the flags at 0, that
  // is, without the UTF-8 bit. There "ü" is the single byte 0x81, which cannot begin a UTF-8
  // character, so a reader that took every name for UTF-8 could not get "müsica.txt" back.
  python(dir_, R"(
import zipfile
with zipfile.ZipFile('cp.zip', 'w') as z:
    zipfile.ZipInfo._encodeFilenameFlags = lambda self: (self.filename.encode('cp437'), 0)
    z.writestr(zipfile.ZipInfo('müsica.txt'), 'x')
)");
  fs::path target = dir_ / "out";
  EXPECT_EQ(
      answer("unzip_file", {{"src", (dir_ / "cp.zip").string()}, {"dstDir", target.string()}}),
      R"(["müsica.txt"])");
  EXPECT_EQ(read_bytes(target / "müsica.txt"), "x");
}

TEST_F(ZipCommands, RefusesAFileThatIsNotAnArchive) {
  write_bytes(dir_ / "notes.zip", "esto no es un zip, solo texto");
  fs::path target = dir_ / "never";
  std::string got =
      answer("unzip_file", {{"src", (dir_ / "notes.zip").string()}, {"dstDir", target.string()}});
  // rfind with position 0 tests only whether the text begins with the prefix; the detail after it
  // is left open.
  EXPECT_EQ(got.rfind("error: invalid Zip archive: ", 0), 0u) << got;
  // The archive has to be recognised before the target folder is made, so a refused file leaves no
  // empty folder behind.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(
      answer("unzip_file", {{"src", (dir_ / "missing.zip").string()}, {"dstDir", target.string()}}),
      "error: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ZipCommands, StopsAtADamagedEntryKeepingTheOnesBefore) {
  // The entries are stored without compression so that the second one's data appears literally in
  // the file and can be found by search. Changing its first byte from S to X leaves all headers
  // sound, and only the checksum of the data no longer agrees.
  python(dir_, R"(
import zipfile
with zipfile.ZipFile('bad.zip', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('one', 'first entry')
    z.writestr('two', 'SECOND-ENTRY-DATA')
    z.writestr('three', 'third entry')
data = bytearray(open('bad.zip', 'rb').read())
at = data.index(b'SECOND-ENTRY-DATA')
data[at] = ord('X')
open('bad.zip', 'wb').write(bytes(data))
)");
  fs::path target = dir_ / "out";
  std::string got =
      answer("unzip_file", {{"src", (dir_ / "bad.zip").string()}, {"dstDir", target.string()}});
  // Entries are unpacked in archive order: "one" is already in place and stays, "two" must not
  // remain under its name with bad content, and "three" is never reached. The caller gets the
  // error alone, without the names written so far.
  EXPECT_EQ(got, "error: CRC error");
  EXPECT_EQ(read_bytes(target / "one"), "first entry");
  EXPECT_FALSE(fs::exists(target / "two"));
  EXPECT_FALSE(fs::exists(target / "three"));
}

TEST_F(ZipCommands, StopsPackingAtAFailureAndKeepsAReadableArchive) {
  write_bytes(dir_ / "a", "alpha");
  fs::path out = dir_ / "out.zip";
  // The same source under the same name twice: the first entry is packed and the second one stops
  // the command.
  json duplicate = json::array({json{{"src", (dir_ / "a").string()}, {"name", "x"}},
                                json{{"src", (dir_ / "a").string()}, {"name", "x"}}});
  EXPECT_EQ(answer("zip_files", {{"sources", duplicate}, {"dst", out.string()}}),
            "error: invalid Zip archive: Duplicate filename");
  EXPECT_EQ(answer("unzip_file", {{"src", out.string()}, {"dstDir", (dir_ / "u1").string()}}),
            R"(["x"])");

  // Packs to the same out.zip as before. The listing afterwards holds "first" and no "x", so the
  // destination is written anew and not appended to.
  json missing = json::array({json{{"src", (dir_ / "a").string()}, {"name", "first"}},
                              json{{"src", (dir_ / "nope").string()}, {"name", "second"}}});
  EXPECT_EQ(answer("zip_files", {{"sources", missing}, {"dst", out.string()}}),
            "error: No such file or directory (os error 2)");
  EXPECT_EQ(answer("unzip_file", {{"src", out.string()}, {"dstDir", (dir_ / "u2").string()}}),
            R"(["first"])");

  // Unlike unzip_file with its dstDir, zip_files does not make the folders above dst, so even an
  // empty list of sources fails here.
  EXPECT_EQ(answer("zip_files",
                   {{"sources", json::array()}, {"dst", (dir_ / "no" / "out.zip").string()}}),
            "error: No such file or directory (os error 2)");
  // The source "x" does not exist either, yet the error is about the field: the arguments are
  // checked as a whole before any file is opened.
  EXPECT_EQ(
      answer("zip_files", {{"sources", json::array({json{{"src", "x"}}})}, {"dst", out.string()}}),
      "error: invalid args `sources` for command `zip_files`: missing field `name`");
}

TEST_F(ZipCommands, PacksNoSourcesAsAnArchiveWithOnlyItsEndRecord) {
  fs::path out = dir_ / "empty.zip";
  ASSERT_EQ(answer("zip_files", {{"sources", json::array()}, {"dst", out.string()}}), "null");
  // An end record without a comment is 22 bytes: the 4-byte signature and 18 bytes of counts,
  // size, offset and comment length, all zero when there are no entries. The explicit lengths
  // matter, since the string is compared byte by byte.
  EXPECT_EQ(read_bytes(out), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(python(dir_, "import zipfile\nprint(zipfile.ZipFile('empty.zip').namelist())\n"),
            "[]\n");
  EXPECT_EQ(answer("unzip_file", {{"src", out.string()}, {"dstDir", (dir_ / "u").string()}}), "[]");
}

TEST_F(ZipCommands, StopsPackingAtANameHoldingANul) {
  write_bytes(dir_ / "a", "alpha");
  write_bytes(dir_ / "b", "beta");
  // The bad name stands between two good ones to tell stopping from skipping: "c.txt" must be
  // missing from the archive too. The length 7 is passed because the literal would otherwise end
  // at its NUL and give just "a".
  json sources =
      json::array({json{{"src", (dir_ / "b").string()}, {"name", "b.txt"}},
                   json{{"src", (dir_ / "a").string()}, {"name", std::string("a\0b.txt", 7)}},
                   json{{"src", (dir_ / "a").string()}, {"name", "c.txt"}}});
  // The message shows the NUL as the two visible characters \0. Packing fails on such a name,
  // whereas unpacking passes over it.
  EXPECT_EQ(answer("zip_files", {{"sources", sources}, {"dst", (dir_ / "out.zip").string()}}),
            "error: invalid Zip archive: el nombre de entrada \"a\\0b.txt\" contiene un carácter "
            "nulo y no se puede guardar tal cual");
  // Closed with the entries before it, as at any other failure.
  EXPECT_EQ(python(dir_, "import zipfile\nprint(zipfile.ZipFile('out.zip').namelist())\n"),
            "['b.txt']\n");
}

TEST_F(ZipCommands, NamesTheKindOfEveryFailureOfTheReader) {
  // Hand-made archives: an LZMA entry, an entry marked encrypted (flag bit 0 in both headers),
  // and an entry whose headers declare 10 bytes while its data inflates to a mebibyte.
  python(dir_, R"(
import zipfile, struct
with zipfile.ZipFile('lzma.zip', 'w', zipfile.ZIP_LZMA) as z:
    z.writestr('a.txt', 'x' * 1000)
with zipfile.ZipFile('locked.zip', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('a.txt', 'secret')
data = bytearray(open('locked.zip', 'rb').read())
for signature, flags_at in ((b'PK\x03\x04', 6), (b'PK\x01\x02', 8)):
    at = data.index(signature)
    data[at + flags_at] |= 1
open('locked.zip', 'wb').write(bytes(data))
with zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('big.bin', b'\0' * (1 << 20))
data = bytearray(open('bomb.zip', 'rb').read())
for signature, size_at in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
    at = data.index(signature)
    data[at + size_at:at + size_at + 4] = struct.pack('<I', 10)
open('bomb.zip', 'wb').write(bytes(data))
)");
  struct Case {
    const char* archive;
    const char* prefix;
    const char* file;  // the entry's target, which must not be left behind
  };
  const std::vector<Case> cases = {
      {"lzma.zip", "error: unsupported Zip archive: ", "a.txt"},
      {"locked.zip", "error: unsupported Zip archive: ", "a.txt"},
      {"bomb.zip", "error: invalid Zip archive: ", "big.bin"},
  };
  for (const Case& c : cases) {
    // Each archive gets its own target, so what one case leaves cannot hide or cause a failure in
    // the next.
    fs::path target = dir_ / (std::string(c.archive) + ".out");
    std::string got =
        answer("unzip_file", {{"src", (dir_ / c.archive).string()}, {"dstDir", target.string()}});
    // "unsupported" is for archives that are well formed but need something the reader does not
    // do; "invalid" is for one that contradicts itself. In bomb.zip the declared 10 bytes are
    // fewer than the packed ones, so no limit on growth catches it and the error has to come while
    // the data is being inflated.
    EXPECT_EQ(got.rfind(c.prefix, 0), 0u) << c.archive << ": " << got;
    // Only the entry's file is checked here. The target folder may exist, as these failures can
    // come up after unpacking has begun.
    EXPECT_FALSE(fs::exists(target / c.file)) << c.archive;
  }
}

TEST_F(ZipCommands, RefusesArchivesThatCannotBeWhatTheyDeclareBeforeWritingAnything) {
  // Each refused archive begins with a small, sound entry, which must not be written either.
  python(dir_, R"(
import zipfile, struct, random
def patch_sizes(name, size):
    data = bytearray(open(name, 'rb').read())
    for signature, size_at in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
        at = 0
        while True:
            at = data.find(signature, at)
            if at < 0: break
            data[at + size_at:at + size_at + 4] = struct.pack('<I', size)
            at += 4
    open(name, 'wb').write(bytes(data))
# 300 entries of 1000 zeros (about 10 bytes packed) that declare nearly 4 GiB each: no Deflate
# data grows more than 1032 times.
with zipfile.ZipFile('huge.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(300):
        z.writestr('f%03d' % i, b'\0' * 1000)
patch_sizes('huge.zip', 0xFFFFFFF0)
# A stored entry yields exactly its stored bytes: none here, and it declares a mebibyte.
with zipfile.ZipFile('stored.zip', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('first.txt', '')
    z.writestr('claims.bin', b'')
patch_sizes('stored.zip', 1 << 20)
# Three entries that declare 3 GiB each from 3.2 MB of data each (Deflate's stored blocks, so
# within what Deflate can yield): 9 GiB in all, past what zip_files packs.
with zipfile.ZipFile('total.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=0) as z:
    for i in range(3):
        z.writestr('part%d.bin' % i, random.Random(i).randbytes(3200000))
patch_sizes('total.zip', 3 << 30)
# Within every bound: 8 entries of 4 MiB of zeros (about 1000 to 1, as the free pages of a
# database pack) and 2 MiB that do not compress.
with zipfile.ZipFile('sound.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(8):
        z.writestr('zeros%d.bin' % i, b'\0' * (4 << 20))
    z.writestr('random.bin', random.Random(7).randbytes(2 << 20))
)");
  struct Case {
    const char* archive;
    std::string answer;  // the start of the answer
  };
  // The numbers behind each refusal: huge.zip breaks the total as well, yet the answer names f000,
  // so the limit per entry speaks first. In stored.zip patch_sizes changes every header, so
  // first.txt is the one named, with 1 << 20 = 1048576. In total.zip 3,200,000 bytes times 1032 is
  // about 3.3 billion, enough for the 3 GiB each entry declares, so only the sum of 9 GiB against
  // 8 remains to refuse it.
  const std::vector<Case> cases = {
      {"huge.zip", "error: invalid Zip archive: la entrada f000 declara " +
                       std::to_string(0xFFFFFFF0ull) + " bytes descomprimidos a partir de "},
      {"stored.zip",
       "error: invalid Zip archive: la entrada first.txt declara 1048576 bytes descomprimidos a "
       "partir de 0 comprimidos, más de lo que esos datos pueden dar"},
      {"total.zip",
       "error: unsupported Zip archive: el archivo declara más de 8589934592 bytes (8 GiB) "
       "descomprimidos en sus entradas; no se descomprime nada del archivo"},
      {"sound.zip",
       R"(["zeros0.bin","zeros1.bin","zeros2.bin","zeros3.bin","zeros4.bin","zeros5.bin",)"
       R"("zeros6.bin","zeros7.bin","random.bin"])"},
  };
  for (const Case& c : cases) {
    fs::path target = dir_ / (std::string(c.archive) + ".out");
    std::string got =
        answer("unzip_file", {{"src", (dir_ / c.archive).string()}, {"dstDir", target.string()}});
    // Only the start is compared: the text for huge.zip goes on with the packed size, which
    // depends on the compressor.
    EXPECT_EQ(got.substr(0, c.answer.size()), c.answer) << c.archive << ": " << got;
    // sound.zip answers with a list and skips this branch. The refused ones must say that nothing
    // was unpacked and must not have made the target folder.
    if (got.rfind("error: ", 0) == 0) {
      EXPECT_NE(got.find("; no se descomprime nada del archivo"), std::string::npos) << got;
      EXPECT_FALSE(fs::exists(target)) << c.archive;
    }
  }
  EXPECT_EQ(fs::file_size(dir_ / "sound.zip.out" / "zeros7.bin"), 4u << 20);
  EXPECT_EQ(fs::file_size(dir_ / "sound.zip.out" / "random.bin"), 2u << 20);
}

// A backup whose database has mostly free pages, zeroed as SQLite zeroes them when it deletes
// securely, packs more than a thousand times smaller; it must unpack whole, byte for byte.
TEST_F(ZipCommands, UnpacksTheBackupOfADatabaseOfMostlyFreedPages) {
  const fs::path db = dir_ / "app.db";
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  // Answers "ok" or SQLite's own message, so a failed check prints the cause. The message is
  // copied before it is freed, and freeing a null one is harmless. The handle is captured by
  // reference, so the same lambda serves the unpacked database once the handle is opened again.
  auto run = [&](const std::string& sql) {
    char* message = nullptr;
    int code = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message);
    std::string text = message ? message : "";
    sqlite3_free(message);
    return code == SQLITE_OK ? std::string("ok") : text;
  };
  // secure_delete has to be on before the rows are deleted. Without it the old letters would stay
  // in the freed pages and the file would hardly shrink when packed.
  ASSERT_EQ(run("PRAGMA secure_delete=ON; CREATE TABLE temas (id INTEGER PRIMARY KEY, texto TEXT)"),
            "ok");
  // 9,000 rows of 1,000 letters that do not repeat, then all but nine deleted.
  std::mt19937 gen(3);
  // One transaction around all the inserts; otherwise SQLite would commit, and sync to disk, once
  // for each of the 9,000 rows.
  ASSERT_EQ(run("BEGIN"), "ok");
  for (int i = 0; i < 9000; ++i) {
    std::string text(1000, 'a');
    for (char& c : text) c = char('a' + gen() % 26);
    ASSERT_EQ(run("INSERT INTO temas (texto) VALUES ('" + text + "')"), "ok");
  }
  ASSERT_EQ(run("COMMIT"), "ok");
  // The ids run from 1 to 9000 in order of insertion, so the rows kept are 1000, 2000 and so on to
  // 9000: the nine counted at the end.
  ASSERT_EQ(run("DELETE FROM temas WHERE id % 1000 != 0"), "ok");
  // Closed before the file is measured and packed, so that no open connection stands between the
  // database and its copy.
  sqlite3_close(handle);
  write_bytes(dir_ / "config.json", R"({"appLanguage":"es"})");
  // Deleting rows puts their pages on the free list without shortening the file. It therefore
  // still holds room for the 9,000 rows of 1,000 letters, which is where the lower limit of
  // 9,000,000 comes from.
  const uint64_t db_size = fs::file_size(db);
  ASSERT_GT(db_size, 9000000u);

  json sources =
      json::array({json{{"src", db.string()}, {"name", "app.db"}},
                   json{{"src", (dir_ / "config.json").string()}, {"name", "config.json"}}});
  const fs::path archive = dir_ / "cloud_backup.tmp.zip";
  ASSERT_EQ(answer("zip_files", {{"sources", sources}, {"dst", archive.string()}}), "null");
  // Past the 200 times that an earlier bound took for an archive bomb.
  EXPECT_GT(db_size, 200 * fs::file_size(archive)) << fs::file_size(archive);

  const fs::path unpacked = dir_ / "cloud_restore_tmp";
  ASSERT_EQ(answer("unzip_file", {{"src", archive.string()}, {"dstDir", unpacked.string()}}),
            R"(["app.db","config.json"])");
  EXPECT_EQ(read_bytes(unpacked / "app.db"), read_bytes(db));
  EXPECT_EQ(read_bytes(unpacked / "config.json"), R"({"appLanguage":"es"})");
  ASSERT_EQ(sqlite3_open((unpacked / "app.db").c_str(), &handle), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT count(*) FROM temas", -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 9);
  // The statement must be finalized before the handle is closed, since sqlite3_close refuses a
  // connection that still has statements.
  sqlite3_finalize(statement);
  EXPECT_EQ(run("PRAGMA integrity_check"), "ok");
  sqlite3_close(handle);
}

// zip_files packs at most what unzip_file unpacks: a source above 4 GiB - 1 bytes, or sources
// above 8 GiB in all, are refused (the large ones are sparse files, refused before they are
// read); an archive that declares a database just under 4 GiB beside its settings passes every
// bound of unzip_file.
TEST_F(ZipCommands, PacksAtMostWhatItUnpacks) {
  // Makes an empty file and stretches it to the given size. The added part reads as zeros and
  // takes next to no disk space where the file system supports holes. Answers the path as text,
  // ready to be a "src".
  auto sparse = [&](const std::string& name, uint64_t size) {
    fs::path path = dir_ / name;
    write_bytes(path, "");
    fs::resize_file(path, size);
    return path.string();
  };
  write_bytes(dir_ / "config.json", "{}");
  const std::string small = (dir_ / "config.json").string();
  const fs::path out = dir_ / "out.zip";

  // 1 << 32 is 4,294,967,296, a single byte above the largest source allowed. The small file goes
  // first to show what is kept when the large one is refused.
  json too_large =
      json::array({json{{"src", small}, {"name", "config.json"}},
                   json{{"src", sparse("big.db", uint64_t(1) << 32)}, {"name", "app.db"}}});
  // This limit is applied when the source's turn comes, so config.json is already packed and stays
  // in the archive, unlike with the limit on the total further down.
  EXPECT_EQ(answer("zip_files", {{"sources", too_large}, {"dst", out.string()}}),
            "error: Large file option has not been set");
  EXPECT_EQ(python(dir_, "import zipfile\nprint(zipfile.ZipFile('out.zip').namelist())\n"),
            "['config.json']\n");

  // After a.db and b.db the sum is 6 GiB and 2 bytes; c.db would bring it to 9 GiB and 2 bytes, so
  // the message must name c.db. Each source alone is below the limit for one file.
  json past_total =
      json::array({json{{"src", small}, {"name", "config.json"}},
                   json{{"src", sparse("a.db", uint64_t(3) << 30)}, {"name", "a.db"}},
                   json{{"src", sparse("b.db", uint64_t(3) << 30)}, {"name", "b.db"}},
                   json{{"src", sparse("c.db", uint64_t(3) << 30)}, {"name", "c.db"}}});
  EXPECT_EQ(answer("zip_files", {{"sources", past_total}, {"dst", out.string()}}),
            "error: unsupported Zip archive: con la entrada \"c.db\" el archivo pasaría de "
            "8589934592 bytes (8 GiB) sin comprimir, más de lo que unzip_file descomprime");
  // Told before anything was packed.
  EXPECT_EQ(python(dir_, "import zipfile\nprint(zipfile.ZipFile('out.zip').namelist())\n"), "[]\n");

  // What a backup of a database just under 4 GiB declares: its data stands in Deflate's stored
  // blocks (4.2 MB, enough for 4 GiB at Deflate's largest growth) and is never read whole, since
  // a folder takes the database's place in the target and the first write fails.
  python(dir_, R"(
import zipfile, struct, random
with zipfile.ZipFile('backup.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=0) as z:
    z.writestr('app.db', random.Random(1).randbytes(4200000))
    z.writestr('config.json', '{}')
data = bytearray(open('backup.zip', 'rb').read())
for signature, size_at in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
    at = data.find(signature)
    data[at + size_at:at + size_at + 4] = struct.pack('<I', 0xFFFFFFFE)
open('backup.zip', 'wb').write(bytes(data))
)");
  // A folder already stands where app.db should be written. Reaching that write, and failing
  // there, is the proof that the declared 4,294,967,294 bytes passed every check made beforehand,
  // without having to write 4 GiB.
  const fs::path target = dir_ / "restore";
  fs::create_directories(target / "app.db");
  // unzip_file also compares the declared size with the free space, and on a fuller disk that
  // refusal would come first. 5 GiB leaves a margin over the nearly 4 GiB declared. Skipping here
  // ends the test, but the checks above have already counted.
  if (fs::space(dir_).available < (uint64_t(5) << 30)) {
    GTEST_SKIP() << "the disk has less than 5 GiB free: the archive is refused for its free space";
  }
  EXPECT_EQ(
      answer("unzip_file", {{"src", (dir_ / "backup.zip").string()}, {"dstDir", target.string()}}),
      "error: Is a directory (os error 21)");
}

// Names ZIP cannot hold as given stop the packing with an error naming the entry; the longest
// name it holds, 65,535 bytes, is stored whole.
TEST_F(ZipCommands, RefusesANameLongerThanZipStores) {
  write_bytes(dir_ / "a", "alpha");
  // 2 + 65,533 = 65,535 bytes, the largest length the 16-bit name field can express.
  const std::string longest = "d/" + std::string(65533, 'n');
  // "canción-" has 8 characters but 9 bytes, as "ó" takes two in UTF-8, hence the 9 in the
  // subtraction. A limit counted in characters would report 69,999 instead of 70,000.
  const std::string too_long = "canción-" + std::string(70000 - 9, 'x');
  ASSERT_EQ(too_long.size(), 70000u);
  json sources = json::array({json{{"src", (dir_ / "a").string()}, {"name", longest}},
                              json{{"src", (dir_ / "a").string()}, {"name", too_long}},
                              json{{"src", (dir_ / "a").string()}, {"name", "after.txt"}}});
  // The long name is shortened in the message to "canción-" and 71 x's, 80 bytes in all, followed
  // by an ellipsis, while the size given is that of the full name.
  EXPECT_EQ(answer("zip_files", {{"sources", sources}, {"dst", (dir_ / "out.zip").string()}}),
            "error: invalid Zip archive: el nombre de entrada \"canción-" + std::string(71, 'x') +
                "…\" tiene 70000 bytes, más de los 65535 que ZIP guarda, y no se puede guardar "
                "tal cual");
  // Python counts characters, which equal bytes here because the longest name is ASCII. Reading
  // the entry also shows that its data is found after so long a name, and the missing "after.txt"
  // shows that packing stopped.
  EXPECT_EQ(python(dir_,
                   "import zipfile\nz = zipfile.ZipFile('out.zip')\n"
                   "print([(len(n), n[:3]) for n in z.namelist()], z.read(z.namelist()[0]))\n"),
            "[(65535, 'd/n')] b'alpha'\n");
}

// The count 0xFFFF is a ZIP64 marker only where a ZIP64 end record stands: 65,535 entries
// without one unpack, as do 65,534 and a ZIP64 archive of 70,000. Most entries are folders (not
// written), so that the test writes few files.
TEST_F(ZipCommands, UnpacksArchivesOfAboutSixtyFiveThousandEntries) {
  // Written by hand, stored, as Python's zipfile writes them (a ZIP64 end record only past
  // 65,535 entries), in a fraction of its time.
  std::string report = python(dir_, R"(
import struct, zlib
def build(count):
    local, central = [], []
    at = 0
    for i in range(count):
        if i in (0, count // 2, count - 1):
            name, data = b'f%05d.txt' % i, b'data %d' % i
        else:
            name, data = b'd%05d/' % i, b''
        crc = zlib.crc32(data)
        head = struct.pack('<4sHHHHHIIIHH', b'PK\x03\x04', 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0)
        local.append(head + name + data)
        central.append(struct.pack('<4sHHHHHHIIIHHHHHII', b'PK\x01\x02', 20, 20, 0, 0, 0, 0x21, crc,
                                   len(data), len(data), len(name), 0, 0, 0, 0, 0, at) + name)
        at += len(head) + len(name) + len(data)
    directory = b''.join(central)
    tail = b''
    if count > 0xFFFF:
        end64 = at + len(directory)
        tail = struct.pack('<4sQHHIIQQQQ', b'PK\x06\x06', 44, 45, 45, 0, 0, count, count, len(directory), at)
        tail += struct.pack('<4sIQI', b'PK\x06\x07', 0, end64, 1)
    n = min(count, 0xFFFF)
    tail += struct.pack('<4sHHHHIIH', b'PK\x05\x06', 0, 0, n, n, len(directory), at, 0)
    return b''.join(local) + directory + tail
for count in (65534, 65535, 70000):
    data = build(count)
    open('n%d.zip' % count, 'wb').write(data)
    print(count, data[-12:-10].hex(), b'PK\x06\x07' in data[-64:])
)");
  // Checks the hand-made archives before they are used. The two bytes are the entry count in the
  // end record, low byte first: feff is 65,534, and ffff is both the true 65,535 and the capped
  // value for 70,000. Only the last archive has the ZIP64 locator.
  EXPECT_EQ(report, "65534 feff False\n65535 ffff False\n70000 ffff True\n");
  for (int count : {65534, 65535, 70000}) {
    const std::string archive = (dir_ / ("n" + std::to_string(count) + ".zip")).string();
    const fs::path target = dir_ / ("out" + std::to_string(count));
    // Must give the same names as the '%05d' in the script. The longest used here, "f69999.txt",
    // is 10 characters and fits the buffer with its final NUL.
    auto file = [](int i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%05d.txt", i);
      return std::string(name);
    };
    // The first, middle and last entries are the files among the folders; for 65,535 they are 0,
    // 32767 and 65534. The last one matters most: with 70,000 entries it is number 69999, out of
    // reach for a reader that trusted the capped count.
    json expected = json::array({file(0), file(count / 2), file(count - 1)});
    EXPECT_EQ(answer("unzip_file", {{"src", archive}, {"dstDir", target.string()}}),
              expected.dump())
        << count;
    EXPECT_EQ(read_bytes(target / file(count - 1)), "data " + std::to_string(count - 1));
  }
}

// Archives whose central directory two readers can take differently are refused before anything
// is written: a ZIP64 end record that counts other entries than the plain one (without its
// markers), and two end records that both reach the end of the file, each naming its own
// directory (one with "n\0ul.txt", one with "n ul.txt").
TEST_F(ZipCommands, RefusesArchivesWhoseDirectoryReadsTwoWays) {
  // In z64.zip the added ZIP64 record counts 1 entry and spans just the first header, while the
  // plain record counts 2. In two.zip the first end record declares a comment of len(second) + 22
  // bytes, exactly the second directory and its end record, so both records finish at the end of
  // the file. The replaced name keeps its 8 bytes, so the sizes and offsets in the copied
  // directory still hold.
  python(dir_, R"(
import zipfile, struct
def archive(name):
    with zipfile.ZipFile(name, 'w') as z:
        z.writestr('a.txt', 'alpha')
        info = zipfile.ZipInfo('placeholder')
        info.filename = 'n ul.txt'
        z.writestr(info, 'beta')
    return open(name, 'rb').read()
data = archive('z64.zip')
end = len(data) - 22
size, offset = struct.unpack('<II', data[end + 12:end + 20])
first = 46 + sum(struct.unpack('<HHH', data[offset + 28:offset + 34]))
record = struct.pack('<4sQHHIIQQQQ', b'PK\x06\x06', 44, 45, 45, 0, 0, 1, 1, first, offset)
locator = struct.pack('<4sIQI', b'PK\x06\x07', 0, end, 1)
open('z64.zip', 'wb').write(data[:end] + record + locator + data[end:])

data = archive('two.zip')
end = len(data) - 22
count, size, offset = struct.unpack('<HII', data[end + 10:end + 20])
second = data[offset:end].replace(b'n ul.txt', b'n\x00ul.txt')
first_end = data[end:end + 20] + struct.pack('<H', len(second) + 22)
second_end = data[end:end + 12] + struct.pack('<IIH', len(second), end + 22, 0)
open('two.zip', 'wb').write(data[:end] + first_end + second + second_end)
)");
  const std::pair<const char*, const char*> cases[] = {
      {"z64.zip", "su registro final ZIP64 y el registro final no coinciden"},
      {"two.zip", "tiene más de un registro final que puede ser el suyo"},
  };
  for (const auto& [archive, why] : cases) {
    const fs::path target = dir_ / (std::string(archive) + ".out");
    // Both refusals share the same sentence and differ only in the reason inside it.
    EXPECT_EQ(
        answer("unzip_file", {{"src", (dir_ / archive).string()}, {"dstDir", target.string()}}),
        std::string("error: invalid Zip archive: el directorio central no se lee sin dudas: ") +
            why + "; no se descomprime nada del archivo");
    EXPECT_FALSE(fs::exists(target)) << archive;
  }
}

TEST_F(ZipCommands, StreamsLargeEntriesBothWays) {
  // Larger than the blocks the commands read and write in, with data that does not repeat.
  write_bytes(dir_ / "big.db", random_bytes(5 * 1024 * 1024 + 123));
  json sources = json::array({json{{"src", (dir_ / "big.db").string()}, {"name", "app.db"}}});
  ASSERT_EQ(answer("zip_files", {{"sources", sources}, {"dst", (dir_ / "big.zip").string()}}),
            "null");
  // zipfile reads the archive first, so a fault in packing is told apart from one in unpacking.
  // testzip answers None when every checksum agrees, and the size must be the full one of the
  // source.
  EXPECT_EQ(python(dir_,
                   "import zipfile\nz = zipfile.ZipFile('big.zip')\nprint(z.testzip(), "
                   "z.getinfo('app.db').file_size)\n"),
            "None " + std::to_string(5 * 1024 * 1024 + 123) + "\n");
  ASSERT_EQ(answer("unzip_file",
                   {{"src", (dir_ / "big.zip").string()}, {"dstDir", (dir_ / "u").string()}}),
            R"(["app.db"])");
  EXPECT_EQ(read_bytes(dir_ / "u" / "app.db"), read_bytes(dir_ / "big.db"));
}

}  // namespace
