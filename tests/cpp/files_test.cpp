// The file layer on real files in a temporary folder: every operation's answer and error text.
#include "core/files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "unprivileged.hpp"

namespace fs = std::filesystem;
namespace files = kir::files;

namespace {

// The texts contain the "error: " that answer_of puts in front, so a case can name them as its
// whole expected answer. The numbers are the errno values of Linux.
const std::string kMissing = "error: No such file or directory (os error 2)";
const std::string kIsFolder = "error: Is a directory (os error 21)";
const std::string kNotFolder = "error: Not a directory (os error 20)";
const std::string kDenied = "error: Permission denied (os error 13)";

// A Status holds something only when the operation failed, so here true means an error and not
// success.
std::string answer_of(const files::Status& status) {
  return status ? "error: " + status->text() : "ok";
}

// The value is read only when the result is ok. Callers must name T, as in answer_of<bool>,
// because it cannot be deduced from a plain function passed where a std::function is expected.
template <class T>
std::string answer_of(const files::Result<T>& result,
                      const std::function<std::string(const T&)>& show) {
  return result.ok() ? "ok " + show(*result.value) : "error: " + result.error.text();
}

std::string show_bool(const bool& b) {
  return b ? "true" : "false";
}
std::string show_text(const std::string& s) {
  return s;
}
// Puts the facts into words, such as "size=7 file link" for a link to a file of 7 bytes. The link
// mark belongs to the path itself, while size and kind are those of the file it leads to.
std::string show_info(const files::Info& i) {
  std::ostringstream out;
  // A folder's size depends on the file system: only a file's is shown.
  if (i.is_file) out << "size=" << i.size << " file";
  out << (i.is_directory ? "folder" : "") << (i.is_symlink ? " link" : "")
      << (i.readonly ? " readonly" : "");
  return out.str();
}
// Marks folders with "/" and links with "@", and puts a space after each entry, the last one too.
// An empty folder gives an empty text.
std::string show_entries(const std::vector<files::Entry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    out += e.name + (e.is_directory ? "/" : "") + (e.is_symlink ? "@" : "") + " ";
  }
  return out;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kir-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // mkdtemp makes the folder with mode 0700. The tests that run as another user must be able to
    // pass through it.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  }
  void TearDown() override {
    std::error_code ignored;
    // Folders without write or search permission cannot be emptied by an ordinary user. Only these
    // two names are unlocked, so a test that locks another folder has to add it here. In tests
    // that do not create them the chmod fails, which does no harm.
    for (const char* locked : {"cerrada", "solo-lectura"}) ::chmod(at(locked).c_str(), 0755);
    fs::remove_all(root_, ignored);
  }
  std::string at(const std::string& name) const { return root_ + "/" + name; }
  // Replaces what the file held before, since opening for output empties it.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(at(name), std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string.
  std::string read(const std::string& name) {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in the folder, to see that no temporary file was left behind.
  std::string names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(at(folder))) names.push_back(e.path().filename());
    // The system lists names in no fixed order, so they are sorted to give a stable text. Each is
    // followed by a space, which is why the expected texts end in one.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + " ";
    return out;
  }

  std::string root_;
};

// The operation is kept as a function and runs only when the loop reaches it. Building the table
// touches no file, and the effects come in the order of the table.
struct Case {
  const char* label;
  std::function<std::string()> run;
  std::string expected;
};

// The cases share one folder and run in order, and some build on earlier ones: the append
// continues the file written just before it, and the listing of carpeta near the end relies on
// dentro.txt still being its only entry.
TEST_F(FilesTest, EveryOperationAnswersItsValueOrTheSystemsErrorText) {
  // ñ and ú take two bytes each in UTF-8, so the five letters make 7 bytes, the size that the stat
  // cases expect.
  write("música.txt", "ñandú");
  write("otro.txt", "otro");
  ASSERT_EQ(::mkdir(at("carpeta").c_str(), 0755), 0);
  write("carpeta/dentro.txt", "x");
  ASSERT_EQ(::symlink(at("música.txt").c_str(), at("enlace").c_str()), 0);

  const std::vector<Case> cases = {
      // read_whole
      {"read a file with ñ in its name",
       [&] { return answer_of<std::string>(files::read_whole(at("música.txt")), show_text); },
       "ok ñandú"},
      {"read a missing file",
       [&] { return answer_of<std::string>(files::read_whole(at("nada.txt")), show_text); },
       kMissing},
      {"read a folder",
       [&] { return answer_of<std::string>(files::read_whole(at("carpeta")), show_text); },
       kIsFolder},
      {"read through a file used as a folder",
       [&] { return answer_of<std::string>(files::read_whole(at("otro.txt/x")), show_text); },
       kNotFolder},
      // write_all
      {"write a new file named with ñ",
       [&] {
         // The operation has its own statement because the operands of + may be evaluated in any
         // order, and the file could then be read before it was written. The other cases that look
         // at the result afterwards do the same.
         std::string done = answer_of(files::write_all(at("canción.txt"), "la"));
         return done + " " + read("canción.txt");
       },
       "ok la"},
      {"append with sync",
       [&] {
         files::WriteOptions options;
         options.append = true;
         options.sync = true;
         // "rga" after the "la" of the case above gives "larga". Without the append option the
         // file would hold only "rga".
         std::string done = answer_of(files::write_all(at("canción.txt"), "rga", options));
         return done + " " + read("canción.txt");
       },
       "ok larga"},
      {"write into a missing folder",
       [&] { return answer_of(files::write_all(at("nada/a"), "x")); }, kMissing},
      {"write over a folder", [&] { return answer_of(files::write_all(at("carpeta"), "x")); },
       kIsFolder},
      // replace_atomically
      {"replace a file in one step, owner-only, leaving no temporary file",
       [&] {
         std::string a =
             answer_of(files::replace_atomically(at("carpeta/dentro.txt"), "nuevo", 0600));
         struct stat info;
         ::stat(at("carpeta/dentro.txt").c_str(), &info);
         // The mode is printed in decimal: 0600 is 6 * 64 = 384. The names that follow show that
         // dentro.txt is alone in its folder, with no temporary file beside it.
         return a + " " + read("carpeta/dentro.txt") + " " + std::to_string(info.st_mode & 0777) +
                " " + names_in("carpeta");
       },
       "ok nuevo 384 dentro.txt "},
      {"replace in a missing folder",
       [&] { return answer_of(files::replace_atomically(at("nada/a.json"), "{}", 0600)); },
       kMissing},
      {"replace a folder",
       [&] { return answer_of(files::replace_atomically(at("carpeta"), "{}", 0600)); },
       "error: Is a directory (os error 21)"},
      // copy
      {"copy a file to a name with ñ",
       [&] {
         std::string done = answer_of(files::copy(at("música.txt"), at("copia-ñ.txt")));
         return done + " " + read("copia-ñ.txt");
       },
       "ok ñandú"},
      {"copy over a longer file",
       [&] {
         // The longer text shows that the copy also shortens the target: none of it may follow
         // "otro".
         write("largo.txt", "mucho más largo que el original");
         std::string done = answer_of(files::copy(at("otro.txt"), at("largo.txt")));
         return done + " " + read("largo.txt");
       },
       "ok otro"},
      {"copy a file onto itself",
       [&] {
         // The answer carries the content after the error, which proves that the file was not
         // emptied before the two paths were found to be the same.
         std::string done = answer_of(files::copy(at("música.txt"), at("música.txt")));
         return done + " " + read("música.txt");
       },
       "error: el origen y el destino son el mismo archivo ñandú"},
      {"copy a file onto a link to itself",
       [&] {
         // enlace points to música.txt, so the two names differ but the file is one.
         std::string done = answer_of(files::copy(at("música.txt"), at("enlace")));
         return done + " " + read("música.txt");
       },
       "error: el origen y el destino son el mismo archivo ñandú"},
      {"copy a missing file", [&] { return answer_of(files::copy(at("nada"), at("b"))); },
       kMissing},
      {"copy a folder", [&] { return answer_of(files::copy(at("carpeta"), at("b"))); }, kIsFolder},
      {"copy into a missing folder",
       [&] { return answer_of(files::copy(at("otro.txt"), at("nada/b"))); }, kMissing},
      // exists
      {"a file exists", [&] { return answer_of<bool>(files::exists(at("música.txt")), show_bool); },
       "ok true"},
      {"a missing file does not",
       [&] { return answer_of<bool>(files::exists(at("nada")), show_bool); }, "ok false"},
      {"below a file nothing exists",
       [&] { return answer_of<bool>(files::exists(at("otro.txt/x")), show_bool); }, "ok false"},
      // rename
      {"rename to a name with ñ, replacing a file",
       [&] {
         // Both files are written here, and the content read back tells which of them is left
         // under the name with ñ.
         write("viejo.txt", "viejo");
         write("año.txt", "otro año");
         std::string done = answer_of(files::rename(at("viejo.txt"), at("año.txt"), true));
         return done + " " + read("año.txt");
       },
       "ok viejo"},
      {"rename a missing file", [&] { return answer_of(files::rename(at("nada"), at("b"))); },
       kMissing},
      {"rename a file over a folder",
       [&] { return answer_of(files::rename(at("otro.txt"), at("carpeta"))); }, kIsFolder},
      // remove_file and remove
      {"remove a file",
       [&] {
         write("borrar.txt", "x");
         std::string done = answer_of(files::remove_file(at("borrar.txt")));
         // The bool becomes a number in to_string, 0 for a file that is gone.
         return done + " " + std::to_string(fs::exists(at("borrar.txt")));
       },
       "ok 0"},
      {"remove a missing file", [&] { return answer_of(files::remove_file(at("nada"))); },
       kMissing},
      {"remove a folder as a file", [&] { return answer_of(files::remove_file(at("carpeta"))); },
       kIsFolder},
      {"remove a folder that is not empty",
       [&] { return answer_of(files::remove(at("carpeta"), false)); },
       "error: Directory not empty (os error 39)"},
      {"remove a link, never its target",
       [&] {
         ::symlink(at("otro.txt").c_str(), at("enlace-otro").c_str());
         // The link goes, and otro.txt can still be read with its content.
         std::string done = answer_of(files::remove(at("enlace-otro"), true));
         return done + " " + read("otro.txt");
       },
       "ok otro"},
      // create_folders
      {"create folders named with ñ, every level",
       [&] {
         // Neither año nor mes exists before, so three folders are made by one call. The file
         // called año.txt is a different name and does not get in the way.
         std::string done = answer_of(files::create_folders(at("año/mes/día")));
         return done + " " + std::to_string(fs::is_directory(at("año/mes/día")));
       },
       "ok 1"},
      {"create a folder that exists",
       [&] { return answer_of(files::create_folders(at("carpeta"))); }, "ok"},
      {"create a folder below a file",
       [&] { return answer_of(files::create_folders(at("otro.txt/sub"))); }, kNotFolder},
      // truncate
      {"truncate a file",
       [&] {
         // Keeps the first 2 of 6 bytes, "ab".
         write("cortar.txt", "abcdef");
         std::string done = answer_of(files::truncate(at("cortar.txt"), 2));
         return done + " " + read("cortar.txt");
       },
       "ok ab"},
      {"truncate a missing file", [&] { return answer_of(files::truncate(at("nada"), 0)); },
       kMissing},
      // stat
      {"stat a file with ñ",
       [&] { return answer_of<files::Info>(files::stat(at("música.txt")), show_info); },
       "ok size=7 file"},
      {"stat through a link",
       [&] { return answer_of<files::Info>(files::stat(at("enlace")), show_info); },
       "ok size=7 file link"},
      {"stat a folder",
       [&] { return answer_of<files::Info>(files::stat(at("carpeta")), show_info); }, "ok folder"},
      {"stat a missing file",
       [&] { return answer_of<files::Info>(files::stat(at("nada")), show_info); }, kMissing},
      // list
      {"list a folder",
       [&] {
         // The replace left no temporary file here and the removal was refused, so one entry
         // remains.
         return answer_of<std::vector<files::Entry>>(files::list(at("carpeta")), show_entries);
       },
       "ok dentro.txt "},
      {"list a missing folder",
       [&] { return answer_of<std::vector<files::Entry>>(files::list(at("nada")), show_entries); },
       kMissing},
      {"list a file",
       [&] {
         return answer_of<std::vector<files::Entry>>(files::list(at("otro.txt")), show_entries);
       },
       kNotFolder},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), c.expected) << c.label;
  }
}

// Two kinds of lock are used. Mode 0 on cerrada blocks reaching anything inside it, while 0555 on
// solo-lectura still lets its files be found but no name in it be added, replaced or removed.
TEST_F(FilesTest, WithoutPermissionNothingChangesAndTheSystemSaysWhy) {
  ASSERT_EQ(::mkdir(at("cerrada").c_str(), 0755), 0);
  write("cerrada/archivo.txt", "secreto");
  ASSERT_EQ(::mkdir(at("solo-lectura").c_str(), 0755), 0);
  // The old content is compared at the end, so a replace that failed halfway would show.
  write("solo-lectura/config.json", "{\"viejo\":true}");
  write("afuera.txt", "afuera");
  ASSERT_EQ(::chmod(at("cerrada").c_str(), 0), 0);
  ASSERT_EQ(::chmod(at("solo-lectura").c_str(), 0555), 0);

  const std::vector<Case> cases = {
      {"read",
       [&] {
         return answer_of<std::string>(files::read_whole(at("cerrada/archivo.txt")), show_text);
       },
       kDenied},
      {"write", [&] { return answer_of(files::write_all(at("cerrada/nuevo.txt"), "x")); }, kDenied},
      {"replace in a read-only folder",
       [&] {
         // Writing the new contents needs a new name in the folder, so the folder's mode decides
         // here and not the file's.
         return answer_of(files::replace_atomically(at("solo-lectura/config.json"), "{}", 0600));
       },
       kDenied},
      {"copy out",
       [&] { return answer_of(files::copy(at("cerrada/archivo.txt"), at("copia.txt"))); }, kDenied},
      {"copy in",
       [&] { return answer_of(files::copy(at("afuera.txt"), at("solo-lectura/a.txt"))); }, kDenied},
      {"exists",
       [&] { return answer_of<bool>(files::exists(at("cerrada/archivo.txt")), show_bool); },
       kDenied},
      {"rename",
       [&] { return answer_of(files::rename(at("cerrada/archivo.txt"), at("fuera.txt"))); },
       kDenied},
      {"remove", [&] { return answer_of(files::remove_file(at("solo-lectura/config.json"))); },
       kDenied},
      {"create folders", [&] { return answer_of(files::create_folders(at("cerrada/a/b"))); },
       kDenied},
      {"stat",
       [&] { return answer_of<files::Info>(files::stat(at("cerrada/archivo.txt")), show_info); },
       kDenied},
      {"list",
       [&] {
         return answer_of<std::vector<files::Entry>>(files::list(at("cerrada")), show_entries);
       },
       kDenied},
  };
  // Permission checks do not hold back the superuser, so the cases run as another user. Their
  // answers return as one string with a line for each, and no value means that the user could not
  // be changed.
  std::optional<std::string> answers = kir_test::as_unprivileged_user([&] {
    std::string out;
    for (const Case& c : cases) out += c.run() + "\n";
    return out;
  });
  // Unlocked before the skip can leave the test, and because the checks below read inside both
  // folders.
  ASSERT_EQ(::chmod(at("cerrada").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(at("solo-lectura").c_str(), 0755), 0);
  if (!answers) GTEST_SKIP() << "cannot run as the user nobody here";
  std::istringstream lines(*answers);
  for (const Case& c : cases) {
    std::string line;
    std::getline(lines, line);
    // The lines come in the order of the cases. A line that never arrived stays empty and equals
    // no expected text.
    EXPECT_EQ(line, c.expected) << c.label;
  }
  EXPECT_EQ(read("cerrada/archivo.txt"), "secreto");
  EXPECT_EQ(read("solo-lectura/config.json"), "{\"viejo\":true}");
  // The refused replace and the refused copy left nothing new in the folder.
  EXPECT_EQ(names_in("solo-lectura"), "config.json ");
  EXPECT_FALSE(fs::exists(at("copia.txt")));
}

TEST_F(FilesTest, AnInterruptedReplaceLeavesTheOldFileWhole) {
  // The write stops partway: the system allows this process no file larger than 4 KiB, so the
  // new contents (1 MiB) cannot be written whole. The old file and its folder stay as they were.
  ASSERT_EQ(::mkdir(at("datos").c_str(), 0755), 0);
  const std::string old_contents = "{\"musicBasePath\":\"/home/ana/Música\"}";
  write("datos/config.json", old_contents);
  // 1 << 20 is 1048576 bytes, 256 times the limit of 4096 set below, so the write must fail after
  // a small part.
  const std::string big(1 << 20, 'x');
  // The first function prepares the child and the second gives its answer. The limit has to be set
  // in a child process: it also lowers the hard limit, which an ordinary process cannot raise
  // again, and the rest of the tests would be left with it.
  std::optional<std::string> answer = kir_test::in_child_process(
      [] {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        // The soft and the hard limit in bytes. The old contents fit well within them, so only the
        // new ones are affected.
        struct rlimit limit = {4096, 4096};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      [&] { return answer_of(files::replace_atomically(at("datos/config.json"), big, 0600)); });
  // Stops here when the child gave no answer, since the next line reads the value.
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "error: File too large (os error 27)");
  EXPECT_EQ(read("datos/config.json"), old_contents);
  // The part that was written before the failure must be gone as well, not left under a temporary
  // name.
  EXPECT_EQ(names_in("datos"), "config.json ");

  // Without the limit the same replace goes through.
  EXPECT_EQ(answer_of(files::replace_atomically(at("datos/config.json"), big, 0600)), "ok");
  // This process kept its own limits, so the full 1 MiB is there. It also shows that the earlier
  // failure came from the limit and not from the path or the contents.
  EXPECT_EQ(read("datos/config.json"), big);
  EXPECT_EQ(names_in("datos"), "config.json ");
}

}  // namespace
