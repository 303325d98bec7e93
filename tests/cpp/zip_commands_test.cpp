// The ZIP commands through the command table, on real files in temporary folders. Archives with
// hand-made names and damaged data are written, and the written headers read back, by Python's
// zipfile module: an independent reader and writer.
#include <gtest/gtest.h>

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

Outcome call(const char* name, const json& args) {
  const kir::commands::Command* command = kir::commands::find_command(name);
  if (command == nullptr) return Outcome::failure(std::string("no such command ") + name);
  return kir::commands::run_command(*command, args, {}, kir::testing::temporary_folder_grants());
}

std::string answer(const char* name, const json& args) {
  Outcome outcome = call(name, args);
  if (!outcome.ok) return "error: " + outcome.error;
  return outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a Python script with the folder as its working directory; answers its standard output.
std::string python(const fs::path& folder, const std::string& script) {
  fs::path file = folder / "script.py";
  write_bytes(file, script);
  std::string command = "cd '" + folder.string() + "' && python3 script.py";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

class ZipCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kir-zip-XXXXXX";
    dir_ = fs::path(mkdtemp(pattern));
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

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
  json sources =
      json::array({json{{"src", (dir_ / "app.db").string()}, {"name", "app.db"}},
                   json::array({(dir_ / "config.json").string(), "config.json"}),
                   json{{"name", "sub/empty"}, {"src", (dir_ / "empty").string()}, {"x", 1}}});
  ASSERT_EQ(answer("zip_files", {{"sources", sources}, {"dst", (dir_ / "out.zip").string()}}),
            "null");

  fs::path target = dir_ / "deep" / "unpacked";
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
  EXPECT_EQ(read_bytes(target / "app.db"), db);
}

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
  json fixed = {8, {1980, 1, 1, 0, 0, 0}, 3, 20, 20, "0x81a40000"};
  json first = fixed, second = fixed;
  first.insert(first.end(), {"0x0", "", ""});
  second.insert(second.end(), {"0x800", "", ""});
  EXPECT_EQ(got["app.db"], first);
  EXPECT_EQ(got["canción.txt"], second);
  EXPECT_EQ(got["comment"], "");
  EXPECT_EQ(got["local_extra"], json::array({0, 0}));
}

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
  fs::path target = dir_ / "x" / "y";
  EXPECT_EQ(
      answer("unzip_file", {{"src", (dir_ / "names.zip").string()}, {"dstDir", target.string()}}),
      R"(["a/../b","ok/./f"])");
  EXPECT_EQ(read_bytes(target / "b"), "data of a/../b");
  EXPECT_EQ(read_bytes(target / "ok" / "f"), "data of ok/./f");
  EXPECT_FALSE(fs::exists(dir_ / "x" / "b"));
  EXPECT_FALSE(fs::exists(dir_ / "b"));
  EXPECT_FALSE(fs::exists(target / "dir"));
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
  EXPECT_EQ(got.rfind("error: invalid Zip archive: ", 0), 0u) << got;
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(
      answer("unzip_file", {{"src", (dir_ / "missing.zip").string()}, {"dstDir", target.string()}}),
      "error: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ZipCommands, StopsAtADamagedEntryKeepingTheOnesBefore) {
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
  EXPECT_EQ(got, "error: CRC error");
  EXPECT_EQ(read_bytes(target / "one"), "first entry");
  EXPECT_FALSE(fs::exists(target / "two"));
  EXPECT_FALSE(fs::exists(target / "three"));
}

TEST_F(ZipCommands, StopsPackingAtAFailureAndKeepsAReadableArchive) {
  write_bytes(dir_ / "a", "alpha");
  fs::path out = dir_ / "out.zip";
  json duplicate = json::array({json{{"src", (dir_ / "a").string()}, {"name", "x"}},
                                json{{"src", (dir_ / "a").string()}, {"name", "x"}}});
  EXPECT_EQ(answer("zip_files", {{"sources", duplicate}, {"dst", out.string()}}),
            "error: invalid Zip archive: Duplicate filename");
  EXPECT_EQ(answer("unzip_file", {{"src", out.string()}, {"dstDir", (dir_ / "u1").string()}}),
            R"(["x"])");

  json missing = json::array({json{{"src", (dir_ / "a").string()}, {"name", "first"}},
                              json{{"src", (dir_ / "nope").string()}, {"name", "second"}}});
  EXPECT_EQ(answer("zip_files", {{"sources", missing}, {"dst", out.string()}}),
            "error: No such file or directory (os error 2)");
  EXPECT_EQ(answer("unzip_file", {{"src", out.string()}, {"dstDir", (dir_ / "u2").string()}}),
            R"(["first"])");

  EXPECT_EQ(answer("zip_files",
                   {{"sources", json::array()}, {"dst", (dir_ / "no" / "out.zip").string()}}),
            "error: No such file or directory (os error 2)");
  EXPECT_EQ(
      answer("zip_files", {{"sources", json::array({json{{"src", "x"}}})}, {"dst", out.string()}}),
      "error: invalid args `sources` for command `zip_files`: missing field `name`");
}

TEST_F(ZipCommands, PacksNoSourcesAsAnArchiveWithOnlyItsEndRecord) {
  fs::path out = dir_ / "empty.zip";
  ASSERT_EQ(answer("zip_files", {{"sources", json::array()}, {"dst", out.string()}}), "null");
  EXPECT_EQ(read_bytes(out), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(python(dir_, "import zipfile\nprint(zipfile.ZipFile('empty.zip').namelist())\n"),
            "[]\n");
  EXPECT_EQ(answer("unzip_file", {{"src", out.string()}, {"dstDir", (dir_ / "u").string()}}), "[]");
}

TEST_F(ZipCommands, StopsPackingAtANameHoldingANul) {
  write_bytes(dir_ / "a", "alpha");
  write_bytes(dir_ / "b", "beta");
  json sources =
      json::array({json{{"src", (dir_ / "b").string()}, {"name", "b.txt"}},
                   json{{"src", (dir_ / "a").string()}, {"name", std::string("a\0b.txt", 7)}},
                   json{{"src", (dir_ / "a").string()}, {"name", "c.txt"}}});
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
    fs::path target = dir_ / (std::string(c.archive) + ".out");
    std::string got =
        answer("unzip_file", {{"src", (dir_ / c.archive).string()}, {"dstDir", target.string()}});
    EXPECT_EQ(got.rfind(c.prefix, 0), 0u) << c.archive << ": " << got;
    EXPECT_FALSE(fs::exists(target / c.file)) << c.archive;
  }
}

TEST_F(ZipCommands, RefusesArchivesThatDeclareFarMoreThanAnyBackupBeforeWritingAnything) {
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
# 40 entries of 4 MiB of zeros (each about 4 KiB packed, over 1000 to 1): 160 MiB from 160 KiB.
with zipfile.ZipFile('zeros.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('first.txt', 'first')
    for i in range(40):
        z.writestr('zeros%02d.bin' % i, b'\0' * (4 << 20))
# 300 entries that declare nearly 4 GiB each: about 1.2 TiB.
with zipfile.ZipFile('huge.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(300):
        z.writestr('f%03d' % i, b'\0' * 1000)
patch_sizes('huge.zip', 0xFFFFFFF0)
# 4097 entries that declare 1 MiB each (no entry above 1 MiB): 1 MiB more than 4 GiB in all.
with zipfile.ZipFile('many.zip', 'w', zipfile.ZIP_STORED) as z:
    for i in range(4097):
        z.writestr('f%04d' % i, b'')
patch_sizes('many.zip', 1 << 20)
# Within the limits: 1 MiB of zeros (the ratio counts only above 1 MiB) and 2 MiB that do not
# compress.
with zipfile.ZipFile('sound.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('zeros.bin', b'\0' * (1 << 20))
    z.writestr('random.bin', random.Random(7).randbytes(2 << 20))
)");
  struct Case {
    const char* archive;
    std::string answer;  // the start of the answer
  };
  const std::vector<Case> cases = {
      {"zeros.zip",
       "error: unsupported Zip archive: la entrada zeros00.bin declara 4194304 bytes "
       "descomprimidos a partir de "},
      {"huge.zip", "error: unsupported Zip archive: la entrada f000 declara " +
                       std::to_string(0xFFFFFFF0ull) + " bytes descomprimidos a partir de "},
      {"many.zip",
       "error: unsupported Zip archive: el archivo declara más de 4294967296 bytes (4 GiB) "
       "descomprimidos en sus entradas; no se descomprime nada del archivo"},
      {"sound.zip", R"(["zeros.bin","random.bin"])"},
  };
  for (const Case& c : cases) {
    fs::path target = dir_ / (std::string(c.archive) + ".out");
    std::string got =
        answer("unzip_file", {{"src", (dir_ / c.archive).string()}, {"dstDir", target.string()}});
    EXPECT_EQ(got.substr(0, c.answer.size()), c.answer) << c.archive;
    if (got.rfind("error: ", 0) == 0) {
      EXPECT_NE(got.find("; no se descomprime nada del archivo"), std::string::npos) << got;
      EXPECT_FALSE(fs::exists(target)) << c.archive;
    }
  }
  EXPECT_EQ(fs::file_size(dir_ / "sound.zip.out" / "zeros.bin"), 1u << 20);
  EXPECT_EQ(fs::file_size(dir_ / "sound.zip.out" / "random.bin"), 2u << 20);
}

TEST_F(ZipCommands, StreamsLargeEntriesBothWays) {
  // Larger than the blocks the commands read and write in, with data that does not repeat.
  write_bytes(dir_ / "big.db", random_bytes(5 * 1024 * 1024 + 123));
  json sources = json::array({json{{"src", (dir_ / "big.db").string()}, {"name", "app.db"}}});
  ASSERT_EQ(answer("zip_files", {{"sources", sources}, {"dst", (dir_ / "big.zip").string()}}),
            "null");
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
