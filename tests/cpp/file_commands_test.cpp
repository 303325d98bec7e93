// The file commands, called through the command table on real files in temporary folders.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/subfolder_listing.hpp"
#include "commands/table.hpp"
#include "core/utf8.hpp"
#include "test_grants.hpp"
#include "unprivileged.hpp"

using kir::json;
using kir::Outcome;
namespace fs = std::filesystem;

namespace {

// Runs a command the way the table offers it: looked up by name, then run with grants for the
// temporary folders. An unknown name comes back as a failure, not a crash, so a misspelled command
// shows up as a text mismatch in the case that used it.
Outcome call(const char* name, const json& args) {
  const kir::commands::Command* command = kir::commands::find_command(name);
  if (command == nullptr) return Outcome::failure(std::string("no such command ") + name);
  return kir::commands::run_command(*command, args, {}, kir::testing::temporary_folder_grants());
}

// The answer as the page would see it: the value's JSON text, or "error: " and the text.
std::string answer_of(const Outcome& outcome) {
  if (!outcome.ok) return "error: " + outcome.error;
  // A command may leave ready-made JSON text in raw_json, as read_file_bytes does. That text wins
  // when it is there, and only otherwise is the value turned into text. A command that answers
  // nothing gives "null".
  return outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json;
}

std::string answer(const char* name, const json& args) {
  return answer_of(call(name, args));
}

// An ASSERT can only stand in a function returning void, and it leaves just this helper: the
// calling test records the failure and goes on.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives the same empty string as an empty file.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const std::string& path) {
  struct stat info;
  // All bits set stands for a failed stat, a value no expected mode can equal. On success the mask
  // drops the file type and keeps the permission bits with setuid, setgid and sticky. The call
  // follows links.
  if (::stat(path.c_str(), &info) != 0) return ~0u;
  return info.st_mode & 07777;
}

// Fills a buffer so that a block lost, doubled or moved in a copy changes the result. The i / 251
// term keeps blocks of 256 from repeating: byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF = 1.
// The whole pattern repeats after 251 * 256 = 64256 bytes, which is no power of two, so the usual
// buffer sizes do not line up with it.
std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// A fresh folder for one test, removed with everything in it afterwards.
class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kir-filecmds-XXXXXX";
    // mkdtemp writes the final name over the X's in place, hence the writable data(), and makes
    // the folder with mode 0700. root_ is set only once the folder exists.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << kir_errno();
    root_ = pattern;
  }
  // Also runs after a failed SetUp. root_ is empty then, and both the walk and the removal end
  // without touching anything.
  void TearDown() override {
    // Folders a test locked must be opened again before they can be emptied.
    std::error_code ignored;
    // The walk reaches a folder before it goes into it, and goes into it only on the next
    // increment. A folder of mode 0 is therefore already open to its owner when its entries are
    // read.
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      // chmod follows links, so links are left out: otherwise a link to a folder elsewhere would
      // change the mode of that folder.
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(root_, ignored);
  }
  static std::string kir_errno() { return std::strerror(errno); }
  // A plain join that tidies nothing. Trailing or doubled separators, ".." and embedded null
  // characters reach the command exactly as the test wrote them.
  std::string at(const std::string& name) const { return root_ + "/" + name; }

  std::string root_;
};

// Runs the cases one after another over the same small folder. The ones that succeed only ask or
// find the folder already there, so the setup still holds for the cases after them.
TEST_F(FileCommandsTest, AnswersAndErrorTextsOnFoldersFilesAndMissingPaths) {
  write_bytes(at("archivo.txt"), "hola");
  ASSERT_EQ(::mkdir(at("carpeta").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(at("archivo.txt").c_str(), at("enlace").c_str()), 0);
  ASSERT_EQ(::symlink(at("nada").c_str(), at("enlace_roto").c_str()), 0);
  // The length 2 is needed, since without it the string would end at the null character. Cut at
  // that character, the path would name the existing archivo.txt, so a command passing it straight
  // to the system would answer for the wrong file.
  const std::string with_nul = at("archivo.txt") + std::string("\0x", 2);
  // The parent folder is missing too, so this path also fails as a target to create. With only the
  // last part missing, a copy or a write would simply make the file.
  const std::string missing = at("falta/tampoco.txt");
  const std::string not_found = "error: No such file or directory (os error 2)";
  const std::string is_folder = "error: Is a directory (os error 21)";
  // The path as it was passed follows this text, so for an empty path the message ends after the
  // colon and space.
  const std::string no_folder = "error: La carpeta no existe o no es accesible: ";

  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  // The number 5 as content and the missing src are refused while the arguments are being read. In
  // the second case dst is wrong as well, and the error names src because that one is reported
  // first.
  const Case cases[] = {
      {"file_exists", {{"path", at("carpeta")}}, "true"},
      {"file_exists", {{"path", at("archivo.txt")}}, "true"},
      {"file_exists", {{"path", at("enlace")}}, "true"},
      {"file_exists", {{"path", at("enlace_roto")}}, "false"},
      {"file_exists", {{"path", ""}}, "false"},
      {"file_exists", {{"path", missing}}, "false"},
      {"file_exists", {{"path", at("archivo.txt/dentro")}}, "false"},
      {"file_exists", {{"path", with_nul}}, "error: la ruta contiene un carácter nulo"},

      {"ensure_dir", {{"path", at("carpeta")}}, "null"},
      {"ensure_dir", {{"path", ""}}, not_found},
      {"ensure_dir", {{"path", at("archivo.txt")}}, "error: File exists (os error 17)"},
      {"ensure_dir", {{"path", at("archivo.txt/a/b")}}, "error: Not a directory (os error 20)"},
      {"ensure_dir", {{"path", with_nul}}, "error: la ruta contiene un carácter nulo"},

      {"copy_file", {{"src", missing}, {"dst", at("copia.txt")}}, not_found},
      {"copy_file", {{"src", ""}, {"dst", at("copia.txt")}}, not_found},
      {"copy_file", {{"src", at("archivo.txt")}, {"dst", missing}}, not_found},
      {"copy_file", {{"src", at("carpeta")}, {"dst", at("copia.txt")}}, is_folder},
      {"copy_file", {{"src", at("archivo.txt")}, {"dst", at("carpeta")}}, is_folder},

      {"rename_file", {{"from", missing}, {"to", at("otro.txt")}}, not_found},
      {"rename_file", {{"from", at("archivo.txt")}, {"to", missing}}, not_found},
      {"rename_file", {{"from", ""}, {"to", at("otro.txt")}}, not_found},

      {"delete_file", {{"path", at("carpeta")}}, is_folder},
      {"delete_file", {{"path", missing}}, not_found},
      {"delete_file", {{"path", ""}}, not_found},

      {"read_file_bytes", {{"path", at("carpeta")}}, is_folder},
      {"read_file_bytes", {{"path", missing}}, not_found},
      {"read_file_bytes", {{"path", ""}}, not_found},

      {"write_file_text", {{"path", missing}, {"content", "x"}}, not_found},
      {"write_file_text", {{"path", at("carpeta")}, {"content", "x"}}, is_folder},
      {"write_file_text", {{"path", ""}, {"content", "x"}}, not_found},
      {"write_file_text",
       {{"path", at("nuevo.txt")}, {"content", 5}},
       "error: invalid args `content` for command `write_file_text`: invalid type: integer `5`, "
       "expected a string"},
      {"copy_file",
       {{"dst", 3}},
       "error: invalid args `src` for command `copy_file`: command copy_file missing required key "
       "src"},

      {"list_subdirs", {{"path", missing}}, no_folder + missing},
      {"list_subdirs", {{"path", at("archivo.txt")}}, no_folder + at("archivo.txt")},
      {"list_subdirs", {{"path", at("enlace_roto")}}, no_folder + at("enlace_roto")},
      {"list_subdirs", {{"path", ""}}, no_folder},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer(c.command, c.args), c.expected) << c.command << " " << c.args.dump();
  }
  // None of the failures touched what was there.
  EXPECT_EQ(read_bytes(at("archivo.txt")), "hola");
  EXPECT_TRUE(fs::is_directory(at("carpeta")));
  // The write with a number as its content must not have created an empty file before it was
  // refused.
  EXPECT_FALSE(fs::exists(at("nuevo.txt")));
}

TEST_F(FileCommandsTest, WriteFileTextLeavesExactlyTheUtf8OfTheContent) {
  struct Case {
    const char* label;
    const char* existing;  // the file's content before, or null when there is no file
    std::string content;
    std::string expected_bytes;
  };
  // 3 * 1024 * 1024 + 3 = 3145731 bytes. The different ending shows whether the tail arrived.
  const std::string large = std::string(3 * 1024 * 1024, 'a') + "fin";
  const Case cases[] = {
      {"ñ as two bytes, no byte-order mark", nullptr, "ñ", "\xC3\xB1"},
      {"over a longer file", "un texto bastante más largo que el nuevo", "nuevo", "nuevo"},
      {"empty content empties the file", "algo", "", ""},
      {"several megabytes", nullptr, large, large},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new name per case, doc0.rtf, doc1.rtf and so on, so the cases marked with null really
    // start without a file.
    std::string path = at("doc" + std::to_string(n++) + ".rtf");
    if (c.existing) write_bytes(path, c.existing);
    EXPECT_EQ(answer("write_file_text", {{"path", path}, {"content", c.content}}), "null")
        << c.label;
    // Comparing the whole content also catches a leftover tail: "nuevo" written over the longer
    // text without emptying it first would keep the rest of the old sentence.
    EXPECT_EQ(read_bytes(path), c.expected_bytes) << c.label;
  }
}

TEST_F(FileCommandsTest, ReadFileBytesAnswersOneNumberPerByte) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  std::string every_byte;
  // All 256 values, among them the null byte, line ends and bytes that are not valid UTF-8 alone,
  // so nothing may treat the content as text.
  for (int b = 0; b < 256; ++b) every_byte.push_back(char(b));
  const Case cases[] = {
      {"abc", "abc"},
      {"empty", ""},
      {"every byte value", every_byte},
      {"longer than one read", patterned(200 * 1000 + 3)},
  };
  for (const Case& c : cases) {
    std::string path = at("datos.bin");
    // The same file serves all the cases, as write_bytes empties it before writing.
    write_bytes(path, c.bytes);
    Outcome outcome = call("read_file_bytes", {{"path", path}});
    ASSERT_TRUE(outcome.ok) << c.label << ": " << outcome.error;
    json expected = json::array();
    // char may be signed. Without the cast the byte 0xFF would enter the array as -1 where the
    // answer holds 255.
    for (char b : c.bytes) expected.push_back(static_cast<unsigned char>(b));
    // The command's own JSON text is compared with the compact dump, so even a space after a comma
    // would fail here.
    EXPECT_EQ(outcome.raw_json, expected.dump()) << c.label;
  }
  write_bytes(at("abc.txt"), "abc");
  EXPECT_EQ(answer("read_file_bytes", {{"path", at("abc.txt")}}), "[97,98,99]");
  write_bytes(at("vacio.txt"), "");
  EXPECT_EQ(answer("read_file_bytes", {{"path", at("vacio.txt")}}), "[]");
}

// The source has mode 0750 and the old target 0600, so the mode read back tells whose permissions
// the copy ended with. The modes are set with chmod because those of a newly created file depend
// on the umask.
TEST_F(FileCommandsTest, CopyFileReplacesTheTargetWithContentAndPermissions) {
  write_bytes(at("corto.txt"), "nuevo");
  ASSERT_EQ(::chmod(at("corto.txt").c_str(), 0750), 0);
  write_bytes(at("destino.txt"), "contenido anterior, bastante más largo");
  ASSERT_EQ(::chmod(at("destino.txt").c_str(), 0600), 0);
  // 5 * 1024 * 1024 + 17 = 5242897 bytes. The odd 17 make the last block a partial one.
  const std::string big = patterned(5 * 1024 * 1024 + 17);
  write_bytes(at("grande.bin"), big);

  struct Case {
    const char* label;
    std::string src, dst, expected_bytes;
    unsigned expected_mode;
  };
  const Case cases[] = {
      {"over an existing longer target", at("corto.txt"), at("destino.txt"), "nuevo", 0750},
      {"to a new file", at("corto.txt"), at("nuevo.txt"), "nuevo", 0750},
      {"a large file", at("grande.bin"), at("grande-copia.bin"), big, 0644},
  };
  // The cases hold only paths, so setting the mode after the table is built still comes before the
  // copy.
  ASSERT_EQ(::chmod(at("grande.bin").c_str(), 0644), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(answer("copy_file", {{"src", c.src}, {"dst", c.dst}}), "null") << c.label;
    EXPECT_EQ(read_bytes(c.dst), c.expected_bytes) << c.label;
    EXPECT_EQ(mode_of(c.dst), c.expected_mode) << c.label;
  }
}

TEST_F(FileCommandsTest, CopyFileFromOtherFileSystemsAndUnsizedFiles) {
  struct Case {
    const char* label;
    std::string src;
  };
  // A vector, since the second case is added only where /dev/shm exists.
  std::vector<Case> cases = {
      // The system reports a size of 0 for this file, yet it has content.
      {"a file whose size the system does not know", "/proc/version"},
  };
  std::string shm_file;
  if (fs::is_directory("/dev/shm")) {
    // The process id keeps test processes running at the same time from sharing this file.
    shm_file = "/dev/shm/kir-filecmds-" + std::to_string(::getpid());
    write_bytes(shm_file, patterned(300 * 1000));
    cases.push_back({"from another file system", shm_file});
  }
  for (const Case& c : cases) {
    // Both cases copy to the same name, so the second also replaces the result of the first.
    std::string dst = at("copia");
    EXPECT_EQ(answer("copy_file", {{"src", c.src}, {"dst", dst}}), "null") << c.label;
    std::string expected = read_bytes(c.src);
    // read_bytes gives an empty string for a file it cannot open, and two empty strings would pass
    // the comparison below.
    EXPECT_FALSE(expected.empty()) << c.label;
    EXPECT_EQ(read_bytes(dst), expected) << c.label;
  }
  // This file lies outside root_, where TearDown does not reach.
  if (!shm_file.empty()) ::unlink(shm_file.c_str());
}

// Opening the target for writing empties it, which here would destroy the source before a byte was
// read. The link reaches the same file under another name, so comparing the two path texts would
// not be enough to notice.
TEST_F(FileCommandsTest, CopyFileOntoItselfKeepsTheFile) {
  write_bytes(at("unico.txt"), "no se pierde");
  ASSERT_EQ(::symlink(at("unico.txt").c_str(), at("enlace").c_str()), 0);
  for (const std::string& dst : {at("unico.txt"), at("enlace")}) {
    EXPECT_EQ(answer("copy_file", {{"src", at("unico.txt")}, {"dst", dst}}),
              "error: el origen y el destino son el mismo archivo")
        << dst;
    EXPECT_EQ(read_bytes(at("unico.txt")), "no se pierde") << dst;
  }
}

TEST_F(FileCommandsTest, RenameFileMovesAndReplaces) {
  write_bytes(at("viejo.mp4"), "video");
  write_bytes(at("existente.mp4"), "otro contenido");
  ASSERT_EQ(::mkdir(at("carpeta").c_str(), 0755), 0);
  write_bytes(at("carpeta/dentro.txt"), "x");
  ASSERT_EQ(::mkdir(at("llena").c_str(), 0755), 0);
  write_bytes(at("llena/algo.txt"), "y");

  // The target exists and is a file, so it is replaced without an error.
  EXPECT_EQ(answer("rename_file", {{"from", at("viejo.mp4")}, {"to", at("existente.mp4")}}),
            "null");
  EXPECT_FALSE(fs::exists(at("viejo.mp4")));
  EXPECT_EQ(read_bytes(at("existente.mp4")), "video");

  // Moves a folder together with its content. The next step needs it under its new name.
  EXPECT_EQ(answer("rename_file", {{"from", at("carpeta")}, {"to", at("movida")}}), "null");
  EXPECT_EQ(read_bytes(at("movida/dentro.txt")), "x");

  // A folder may not replace one that still holds something. Both must keep their files after the
  // refusal.
  EXPECT_EQ(answer("rename_file", {{"from", at("movida")}, {"to", at("llena")}}),
            "error: Directory not empty (os error 39)");
  EXPECT_TRUE(fs::exists(at("movida/dentro.txt")));
  EXPECT_TRUE(fs::exists(at("llena/algo.txt")));
}

// A rename only changes names within one file system. The command passes on the system's error
// here and does not fall back to copying and deleting, so the source stays and no target appears.
TEST_F(FileCommandsTest, RenameFileAcrossFileSystemsFails) {
  struct stat here, there;
  // Two paths lie on the same file system when their device numbers are equal. The order of the
  // tests matters, as the numbers are read only after both stat calls have succeeded.
  if (::stat("/dev/shm", &there) != 0 || ::stat(root_.c_str(), &here) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system next to the temporary folder";
  }
  write_bytes(at("video.mp4"), "video");
  std::string target = "/dev/shm/kir-filecmds-" + std::to_string(::getpid()) + ".mp4";
  EXPECT_EQ(answer("rename_file", {{"from", at("video.mp4")}, {"to", target}}),
            "error: Invalid cross-device link (os error 18)");
  EXPECT_EQ(read_bytes(at("video.mp4")), "video");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(FileCommandsTest, DeleteFileRemovesFilesButNotFolders) {
  write_bytes(at("cancion.mp3"), "mp3");
  write_bytes(at("solo_lectura.db"), "db");
  // Removing a file takes write permission on its folder, not on the file, so mode 0444 does not
  // protect it.
  ASSERT_EQ(::chmod(at("solo_lectura.db").c_str(), 0444), 0);
  write_bytes(at("destino.txt"), "queda");
  ASSERT_EQ(::symlink(at("destino.txt").c_str(), at("enlace").c_str()), 0);
  ASSERT_EQ(::mkdir(at("carpeta").c_str(), 0755), 0);

  struct Case {
    const char* label;
    std::string path, expected;
    bool remains;
  };
  const Case cases[] = {
      {"a file", at("cancion.mp3"), "null", false},
      {"a read-only file", at("solo_lectura.db"), "null", false},
      {"a link, not what it points to", at("enlace"), "null", false},
      {"a folder", at("carpeta"), "error: Is a directory (os error 21)", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer("delete_file", {{"path", c.path}}), c.expected) << c.label;
    // symlink_status looks at the link itself. A plain exists would follow it and answer for
    // destino.txt, which is still there after the link has gone.
    EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), c.remains) << c.label;
  }
  EXPECT_EQ(read_bytes(at("destino.txt")), "queda");
}

// Every case answers null, whether the folder was made or was already there. The paths are passed
// on untidied, so the command has to cope with an empty part between or after separators.
TEST_F(FileCommandsTest, EnsureDirCreatesEveryMissingLevel) {
  ASSERT_EQ(::mkdir(at("existe").c_str(), 0755), 0);
  struct Case {
    const char* label;
    std::string path;
  };
  const Case cases[] = {
      {"three levels below an existing folder", at("existe/uno/dos/tres")},
      {"an existing folder", at("existe")},
      {"a trailing separator", at("con/barra/")},
      {"doubled separators", at("doble//barra")},
      {"from the root's first level", root_ + "/nivel"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer("ensure_dir", {{"path", c.path}}), "null") << c.label;
    EXPECT_TRUE(fs::is_directory(c.path)) << c.label;
  }
}

TEST_F(FileCommandsTest, EnsureDirRacingWithItselfSucceedsEverywhere) {
  // Several callers creating the same deep path at once: a folder created meanwhile by another
  // is not an error for any of them.
  for (int round = 0; round < 10; ++round) {
    // A new top folder per round, with six levels to create, so each round races again at every
    // level.
    std::string path = at("r" + std::to_string(round) + "/a/b/c/d/e");
    // Sized before the threads start. Each thread writes only its own element, which needs no lock
    // as long as the vector does not grow.
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < answers.size(); ++t) {
      // t is captured by value because the loop changes it while the threads run. The rest is
      // captured by reference and outlives them, since they are joined before the round ends.
      threads.emplace_back([&, t] { answers[t] = answer("ensure_dir", {{"path", path}}); });
    }
    for (auto& thread : threads) thread.join();
    for (const std::string& a : answers) EXPECT_EQ(a, "null") << path;
    EXPECT_TRUE(fs::is_directory(path));
  }
}

// The records as (nombre, ruta) pairs, sorted: the listing order is the system's own.
std::vector<std::pair<std::string, std::string>> sorted_records(const Outcome& outcome) {
  std::vector<std::pair<std::string, std::string>> records;
  // A failed listing is recorded here and gives no records. The test then fails even in a case
  // that expects an empty list.
  if (!outcome.ok) {
    ADD_FAILURE() << outcome.error;
    return records;
  }
  for (const auto& r : outcome.value) records.emplace_back(r["nombre"], r["ruta"]);
  // Sorted by bytes, so "Música" comes before "enlace", as M is 0x4D and e is 0x65. The expected
  // lists must be written in that order.
  std::sort(records.begin(), records.end());
  return records;
}

// Of everything made in musica only "Música" and "enlace" may be listed. Left out are the name
// starting with a dot, the name that is not UTF-8, the plain file, the link to a file and the
// broken link.
TEST_F(FileCommandsTest, ListSubdirsKeepsVisibleFoldersAndLinksToFolders) {
  const std::string music = at("musica");
  ASSERT_EQ(::mkdir(music.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((music + "/.oculta").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((music + "/Música").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((music + "/\xFF\xFEmal").c_str(), 0755), 0);  // not valid UTF-8
  write_bytes(music + "/cancion.mp3", "ID3");
  ASSERT_EQ(::mkdir(at("fuera").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(at("fuera").c_str(), (music + "/enlace").c_str()), 0);
  ASSERT_EQ(::symlink((music + "/cancion.mp3").c_str(), (music + "/enlace_archivo").c_str()), 0);
  ASSERT_EQ(::symlink(at("nada").c_str(), (music + "/enlace_roto").c_str()), 0);
  ASSERT_EQ(::mkdir(at("vacia").c_str(), 0755), 0);
  // The folder's own name ends in a backslash, an ordinary character in a name on this system.
  ASSERT_EQ(::mkdir(at("win\\").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at("win\\/sub").c_str(), 0755), 0);

  using Records = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* label;
    std::string path;
    Records expected;
  };
  // The ruta is built from the path as passed, with a separator added only when the path does not
  // end in one. A final backslash counts as one, so "win\" and "sub" give "win\sub". In the case
  // with "..", the link leads to fuera and its parent holds musica; shortened as text the path
  // would become musica/musica, which does not exist.
  const Case cases[] = {
      {"as passed", music, {{"Música", music + "/Música"}, {"enlace", music + "/enlace"}}},
      {"ending in a separator",
       music + "/",
       {{"Música", music + "/Música"}, {"enlace", music + "/enlace"}}},
      {"through a link to the folder",
       at("musica/enlace/../musica"),
       {{"Música", at("musica/enlace/../musica/Música")},
        {"enlace", at("musica/enlace/../musica/enlace")}}},
      {"ending in a backslash", at("win\\"), {{"sub", at("win\\sub")}}},
      {"empty folder", at("vacia"), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted_records(call("list_subdirs", {{"path", c.path}})), c.expected) << c.label;
  }
  // Each record carries its keys in this order.
  Outcome single = call("list_subdirs", {{"path", at("win\\")}});
  // Compares the JSON text, where the order of the keys counts. The pairs made by sorted_records
  // would not show it.
  EXPECT_EQ(answer_of(single), json::array({{{"nombre", "sub"}, {"ruta", at("win\\sub")}}}).dump());
  EXPECT_EQ(single.value[0].begin().key(), "nombre");
}

TEST_F(FileCommandsTest, ListSubdirsSkipsAFailedReadAndEndsWhenReadsKeepFailing) {
  // A folder whose listing fails partway cannot be made here, so the listing is played by a
  // script over a real folder (whose entries are checked for real).
  using kir::commands::ListingStep;
  ASSERT_EQ(::mkdir(at("a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at("b").c_str(), 0755), 0);
  // Entries are checked by name relative to this descriptor, so is_folder needs no path building.
  int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  auto entry = [](const char* name) {
    ListingStep s;
    s.kind = ListingStep::Kind::entry;
    s.name = name;
    return s;
  };
  ListingStep failed;
  failed.kind = ListingStep::Kind::failure;
  failed.error = EIO;
  // A step left at its defaults marks the end of the listing.
  const ListingStep end;

  struct Case {
    const char* label;
    std::vector<ListingStep> script;  // the last step repeats for ever
    std::string expected;
  };
  const std::string a_and_b = json::array({{{"nombre", "a"}, {"ruta", root_ + "/a"}},
                                           {{"nombre", "b"}, {"ruta", root_ + "/b"}}})
                                  .dump();
  // The second case has four failures in total but at most two in a row, and must still succeed: a
  // name that was read starts the count afresh. In the third nothing but failures follows "a", so
  // the listing has to give up with the last error and drop what it had gathered.
  const Case cases[] = {
      {"one failed read is skipped", {entry("a"), failed, entry("b"), end}, a_and_b},
      {"failures between entries never add up",
       {entry("a"), failed, failed, entry("b"), failed, failed, end},
       a_and_b},
      {"a listing failing for ever ends",
       {entry("a"), failed},
       "error: Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    size_t calls = 0;
    auto is_folder = [folder](const std::string& name) {
      struct stat info;
      // With flags 0 the call follows links, so a link to a folder counts as a folder.
      return ::fstatat(folder, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
    };
    Outcome outcome = kir::commands::gather_subfolders(root_, is_folder, [&] {
      // Past the end the index stays on the last step. With the two steps of the last case, calls
      // 0, 1, 2 and 3 give "a", failed, failed and failed.
      const ListingStep& step = c.script[std::min(calls, c.script.size() - 1)];
      ++calls;
      return step;
    });
    EXPECT_EQ(answer_of(outcome), c.expected) << c.label;
    // The script could go on for ever, so the bound shows that the listing itself stopped reading.
    EXPECT_LT(calls, 20u) << c.label;
  }
  ::close(folder);
}

TEST(FileCommandNames, Utf8Check) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The valid four-byte text is U+1F3B5. 0xC3 announces a second byte that does not come, and 0x80
  // after "a" continues nothing. ED A0 80 would decode to U+D800, the first surrogate, and F4 90
  // 80 80 to U+110000, one past the last code point.
  const Case cases[] = {
      {"Música", true},
      {"", true},
      {"\xF0\x9F\x8E\xB5", true},
      {"\xFF", false},
      {"\xC3", false},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"a\x80", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kir::is_valid_utf8(c.text), c.valid) << c.text;
  }
}

TEST_F(FileCommandsTest, APipeIsRefusedAtOnceAndNoWriteGoesThroughALink) {
  // Opening a pipe for reading blocks until somebody opens it for writing, and nobody does in this
  // test.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(at("fuera").c_str(), 0755), 0);
  write_bytes(at("fuera/.profile"), "del usuario");
  // The link lies in the test folder and leads to a file in another one. A write that followed it
  // would change a file the given path does not name.
  ASSERT_EQ(::symlink(at("fuera/.profile").c_str(), at("enlace").c_str()), 0);
  write_bytes(at("tema.mp3"), "ID3");
  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Without the refusal these would wait for a writer for ever, holding the command thread.
      {"read_file_bytes", {{"path", at("pipe")}}, "error: no es un archivo común: " + at("pipe")},
      {"copy_file",
       {{"src", at("pipe")}, {"dst", at("copia")}},
       "error: no es un archivo común: " + at("pipe")},
      {"file_exists", {{"path", at("pipe")}}, "true"},
      {"write_file_text",
       {{"path", at("enlace")}, {"content", "x"}},
       "error: no se escribe a través de un enlace: " + at("enlace")},
      {"copy_file",
       {{"src", at("tema.mp3")}, {"dst", at("enlace")}},
       "error: no se escribe a través de un enlace: " + at("enlace")},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.command, c.args), c.expected) << c.command;
  EXPECT_EQ(read_bytes(at("fuera/.profile")), "del usuario");
  // The pipe was refused before the copy's target was created.
  EXPECT_FALSE(fs::exists(at("copia")));
}

TEST_F(FileCommandsTest, FolderWithoutSearchPermission) {
  // mkdtemp gives mode 0700, which would stop the other user at root_ itself, so the errors would
  // not come from cerrada.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at("cerrada").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at("cerrada/sub").c_str(), 0755), 0);
  write_bytes(at("cerrada/archivo.txt"), "secreto");
  ASSERT_EQ(::chmod(at("cerrada").c_str(), 0), 0);

  const std::string denied = "error: Permission denied (os error 13)";
  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  // Looking up cerrada itself needs no permission on it, so listing it fails only when it is
  // opened, with the system's error. For cerrada/sub the lookup already fails, which gives the
  // message about a folder that cannot be reached.
  const std::vector<Case> cases = {
      {"file_exists", {{"path", at("cerrada/archivo.txt")}}, denied},
      {"read_file_bytes", {{"path", at("cerrada/archivo.txt")}}, denied},
      {"copy_file", {{"src", at("cerrada/archivo.txt")}, {"dst", at("copia.txt")}}, denied},
      {"delete_file", {{"path", at("cerrada/archivo.txt")}}, denied},
      {"write_file_text", {{"path", at("cerrada/nuevo.txt")}, {"content", "x"}}, denied},
      {"ensure_dir", {{"path", at("cerrada/nueva/otra")}}, denied},
      {"rename_file", {{"from", at("cerrada/archivo.txt")}, {"to", at("fuera.txt")}}, denied},
      {"list_subdirs", {{"path", at("cerrada")}}, denied},
      {"list_subdirs",
       {{"path", at("cerrada/sub")}},
       "error: La carpeta no existe o no es accesible: " + at("cerrada/sub")},
  };
  // The superuser passes permission checks, so the commands run as another user. Only one string
  // comes back, which is why the answers are joined with one line per case. No value means the
  // switch of user was not possible.
  std::optional<std::string> answers = kir_test::as_unprivileged_user([&] {
    std::string out;
    for (const Case& c : cases) out += answer(c.command, c.args) + "\n";
    return out;
  });
  // Opened again before the possible skip, which leaves the test at once, and before the secret
  // file is read back below.
  ASSERT_EQ(::chmod(at("cerrada").c_str(), 0755), 0);
  if (!answers) GTEST_SKIP() << "cannot run as the user nobody here";

  std::istringstream lines(*answers);
  for (const Case& c : cases) {
    std::string line;
    // Lines and cases follow the same order. If the answers ran out, the line would stay empty and
    // match none of the expected texts.
    std::getline(lines, line);
    EXPECT_EQ(line, c.expected) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(read_bytes(at("cerrada/archivo.txt")), "secreto");
  EXPECT_FALSE(fs::exists(at("copia.txt")));
}

}  // namespace
