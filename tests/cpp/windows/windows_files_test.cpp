// The Windows file layer on real files, through the commands as the page calls them: other
// spellings of one file, files held open, names beyond ASCII, the reserved device names and the
// system's own error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/table.hpp"
#include "core/files.hpp"
#include "core/folders.hpp"
#include "core/grants.hpp"
#include "core/held_files.hpp"
#include "core/json.hpp"
#include "core/system_error.hpp"
#include "windows_folder.hpp"

namespace {

namespace files = kir::files;
namespace wt = kir::windows_test;
using kir::json;
using kir::Outcome;

std::string answer(const Outcome& outcome) {
  if (!outcome.ok) return "error: " + outcome.error;
  return outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json;
}

std::string text_of(const files::Status& status) {
  return status ? "error: " + status->text() : "ok";
}

class WindowsFilesTest : public ::testing::Test {
 protected:
  Outcome call(const char* name, const json& args) {
    return kir::commands::run_command(*kir::commands::find_command(name), args, {}, grants_.get());
  }
  std::string at(const std::string& name) const { return root_ / name; }

  wt::WindowsFolder root_;
  std::unique_ptr<kir::Grants> grants_ =
      std::make_unique<kir::Grants>(std::vector<std::string>{root_.path()}, std::string());
};

// The text of a failure the system reports: its own message, its line break gone and its full
// stop kept, then the number. Wine's messages are shorter than Windows' ("File not found." for
// "The system cannot find the file specified."): the test compares with the message of the
// system it runs on.
TEST_F(WindowsFilesTest, FailuresAnswerTheSystemsOwnMessageAndNumber) {
  wt::write_bytes(at("archivo.txt"), "abc");
  wt::make_folder(at("carpeta"));
  auto os_error = [](DWORD code) {
    return "error: " + wt::system_message(code) + " (os error " + std::to_string(code) + ")";
  };
  struct Case {
    const char* command;
    json args;
    DWORD code;
  };
  const std::vector<Case> cases = {
      {"read_file_bytes", {{"path", at("falta.txt")}}, ERROR_FILE_NOT_FOUND},
      {"read_file_bytes", {{"path", at("falta\\a.txt")}}, ERROR_PATH_NOT_FOUND},
      {"read_file_bytes", {{"path", at("carpeta")}}, ERROR_ACCESS_DENIED},
      {"copy_file", {{"src", at("falta.txt")}, {"dst", at("b.txt")}}, ERROR_FILE_NOT_FOUND},
      {"copy_file",
       {{"src", at("archivo.txt")}, {"dst", at("falta\\b.txt")}},
       ERROR_PATH_NOT_FOUND},
      {"write_file_text", {{"path", at("falta\\b.txt")}, {"content", "x"}}, ERROR_PATH_NOT_FOUND},
      {"delete_file", {{"path", at("falta.txt")}}, ERROR_FILE_NOT_FOUND},
      {"rename_file", {{"from", at("falta.txt")}, {"to", at("b.txt")}}, ERROR_FILE_NOT_FOUND},
      // A file where a folder is to be made: the system's answer for that level.
      {"ensure_dir", {{"path", at("archivo.txt\\sub")}}, ERROR_ALREADY_EXISTS},
      {"ensure_dir", {{"path", at("archivo.txt")}}, ERROR_ALREADY_EXISTS},
  };
  for (const Case& c : cases) {
    const std::string got = answer(call(c.command, c.args));
    EXPECT_EQ(got, os_error(c.code)) << c.command << " " << c.args.dump();
    EXPECT_EQ(got.find('\n'), std::string::npos);
  }
  if (!wt::under_wine()) {
    EXPECT_EQ(kir::system_error_text(2), "The system cannot find the file specified. (os error 2)")
        << "(in an English Windows)";
  }
  EXPECT_EQ(answer(call("file_exists", {{"path", at("falta\\a.txt")}})), "false");
  EXPECT_EQ(answer(call("file_exists", {{"path", at("carpeta")}})), "true");
  EXPECT_EQ(answer(call("file_exists", {{"path", ""}})), "false");
}

TEST_F(WindowsFilesTest, NamesBeyondAsciiAreWrittenAndListedBackAsTheSameUtf8) {
  const std::string folder = at("Música 🎶 ñandú");
  ASSERT_EQ(answer(call("ensure_dir", {{"path", folder + "\\Canción de cuna"}})), "null");
  const std::string file = folder + "\\Canción ñ ü 🎵.txt";
  ASSERT_EQ(answer(call("write_file_text", {{"path", file}, {"content", "ñ🎵"}})), "null");
  // The system sees the names themselves (UTF-16), not their UTF-8 bytes read as another code
  // page.
  EXPECT_TRUE(::GetFileAttributesW((wt::wide(root_.path()) +
                                    L"\\M\u00fasica \U0001F3B6 \u00f1and\u00fa\\Canci"
                                    L"\u00f3n \u00f1 \u00fc \U0001F3B5.txt")
                                       .c_str()) != INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(wt::read_bytes(file), "\xC3\xB1\xF0\x9F\x8E\xB5");
  EXPECT_EQ(answer(call("file_exists", {{"path", file}})), "true");
  EXPECT_EQ(answer(call("read_file_bytes", {{"path", file}})), "[195,177,240,159,142,181]");

  files::Result<std::vector<files::Entry>> listed = files::list(folder);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value->size(), 2u);
  EXPECT_EQ((*listed.value)[0].name, "Canción de cuna");
  EXPECT_TRUE((*listed.value)[0].is_directory);
  EXPECT_EQ((*listed.value)[1].name, "Canción ñ ü 🎵.txt");
  EXPECT_TRUE((*listed.value)[1].is_file);

  // The folder's path exactly as passed, joined by one backslash, with either separator at its
  // end.
  const json expected =
      json::array({{{"nombre", "Canción de cuna"}, {"ruta", folder + "\\Canción de cuna"}}});
  EXPECT_EQ(answer(call("list_subdirs", {{"path", folder}})), expected.dump());
  const json slash =
      json::array({{{"nombre", "Canción de cuna"}, {"ruta", folder + "/Canción de cuna"}}});
  EXPECT_EQ(answer(call("list_subdirs", {{"path", folder + "/"}})), slash.dump());
  EXPECT_EQ(answer(call("list_subdirs", {{"path", folder + "\\"}})), expected.dump());

  ASSERT_EQ(answer(call("copy_file", {{"src", file}, {"dst", folder + "\\Copia 🎵.txt"}})), "null");
  ASSERT_EQ(answer(call("rename_file",
                        {{"from", folder + "\\Copia 🎵.txt"}, {"to", folder + "\\Añejo 🎵.txt"}})),
            "null");
  EXPECT_EQ(wt::read_bytes(folder + "\\Añejo 🎵.txt"), "\xC3\xB1\xF0\x9F\x8E\xB5");
  ASSERT_EQ(answer(call("delete_file", {{"path", folder + "\\Añejo 🎵.txt"}})), "null");
  EXPECT_FALSE(wt::exists(folder + "\\Añejo 🎵.txt"));
}

// A name whose UTF-16 is no text (a lone surrogate) is kept as the system has it, so that it
// names its own entry when handed back; the listing of subfolders leaves it out, as it leaves
// out every name that is not UTF-8.
TEST_F(WindowsFilesTest, ANameThatIsNoTextNamesItsOwnEntryAndIsLeftOutOfTheListing) {
  const std::wstring odd = wt::wide(root_.path()) + L"\\raro-\xD800";
  if (!::CreateDirectoryW(odd.c_str(), nullptr)) {
    GTEST_SKIP() << "this file system keeps no name with a lone surrogate (Wine's names are the "
                    "Unix ones, in UTF-8)";
  }
  files::Result<std::vector<files::Entry>> listed = files::list(root_.path());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value->size(), 1u);
  const std::string name = (*listed.value)[0].name;
  EXPECT_EQ(name, "raro-\xED\xA0\x80");
  EXPECT_TRUE(files::stat(at(name)).ok());
  EXPECT_EQ(answer(call("list_subdirs", {{"path", root_.path()}})), "[]");
}

TEST_F(WindowsFilesTest, ACopyOntoTheSameFileThroughAnotherSpellingIsRefused) {
  wt::make_folder(at("Música"));
  const std::string track = at("Música\\Pista.mp3");
  wt::write_bytes(track, "ID3 original");
  ASSERT_TRUE(::CreateHardLinkW(wt::wide(at("Música\\Otro nombre.mp3")).c_str(),
                                wt::wide(track).c_str(), nullptr));
  const std::vector<std::string> spellings = {
      track,
      at("MÚSICA\\PISTA.MP3"),
      at("música\\pista.mp3"),
      root_.path() + "/Música/Pista.mp3",
      at("Música\\.\\Pista.mp3"),
      at("Música\\Álbum\\..\\Pista.mp3"),
      at("Música\\Pista.mp3."),
      at("Música\\Pista.mp3 "),
      "\\\\?\\" + track,
      at("Música\\Otro nombre.mp3"),  // a second name of the same file
  };
  for (const std::string& dst : spellings) {
    EXPECT_EQ(answer(call("copy_file", {{"src", track}, {"dst", dst}})),
              "error: el origen y el destino son el mismo archivo")
        << dst;
    EXPECT_EQ(wt::read_bytes(track), "ID3 original") << dst;
  }
  // The short name (8.3) is one more spelling, where the file system keeps one.
  wchar_t short_name[MAX_PATH];
  if (::GetShortPathNameW(wt::wide(track).c_str(), short_name, MAX_PATH) > 0 &&
      wt::narrow(short_name) != track) {
    EXPECT_EQ(answer(call("copy_file", {{"src", wt::narrow(short_name)}, {"dst", track}})),
              "error: el origen y el destino son el mismo archivo");
  }
  EXPECT_EQ(wt::read_bytes(track), "ID3 original");
  // Another file of the same name in another case elsewhere is a real copy.
  wt::make_folder(at("Otra"));
  EXPECT_EQ(answer(call("copy_file", {{"src", track}, {"dst", at("OTRA\\PISTA.MP3")}})), "null");
  EXPECT_EQ(wt::read_bytes(at("Otra\\Pista.mp3")), "ID3 original");
}

// A database that the SQL bridge holds open is never replaced, removed, read or copied by a file
// command, however its path is spelt, nor its side files.
TEST_F(WindowsFilesTest, AHeldDatabaseIsNeverTouchedByAFileCommandHoweverSpelt) {
  wt::make_folder(at("Datos"));
  const std::string db = at("Datos\\app.db");
  wt::write_bytes(db, "SQLite format 3");
  wt::write_bytes(at("Datos\\otro.db"), "otro");
  kir::held_files::hold(db);
  const std::string refused =
      "error: la base de datos está abierta en el programa; solo se copia a través de SQLite: ";
  struct Case {
    const char* command;
    json args;
    std::string named;  // the path the refusal names
  };
  const std::string upper = at("DATOS\\APP.DB");
  const std::string slashes = root_.path() + "/datos/app.db";
  const std::vector<Case> cases = {
      {"copy_file", {{"src", upper}, {"dst", at("copia.db")}}, upper},
      {"copy_file", {{"src", at("Datos\\otro.db")}, {"dst", slashes}}, slashes},
      {"copy_file",
       {{"src", at("Datos\\otro.db")}, {"dst", at("Datos\\App.db-WAL")}},
       at("Datos\\App.db-WAL")},
      {"delete_file", {{"path", at("Datos\\.\\APP.db")}}, at("Datos\\.\\APP.db")},
      {"delete_file", {{"path", at("datos\\app.db-journal")}}, at("datos\\app.db-journal")},
      {"rename_file", {{"from", upper}, {"to", at("movida.db")}}, upper},
      {"rename_file", {{"from", at("Datos\\otro.db")}, {"to", slashes}}, slashes},
      {"rename_file", {{"from", at("DATOS")}, {"to", at("Movida")}}, at("DATOS")},
      {"write_file_text",
       {{"path", at("Datos\\sub\\..\\app.db")}, {"content", "x"}},
       at("Datos\\sub\\..\\app.db")},
      {"write_file_text",
       {{"path", at("Datos\\APP.DB-SHM")}, {"content", "x"}},
       at("Datos\\APP.DB-SHM")},
      {"read_file_bytes", {{"path", upper}}, upper},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer(call(c.command, c.args)), refused + c.named)
        << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(wt::read_bytes(db), "SQLite format 3");
  EXPECT_EQ(wt::read_bytes(at("Datos\\otro.db")), "otro");
  EXPECT_FALSE(wt::exists(at("copia.db")));
  EXPECT_FALSE(wt::exists(at("Datos\\App.db-WAL")));
  EXPECT_EQ(text_of(files::replace_atomically(at("DATOS\\App.Db"), "x", 0600)),
            "error: " + refused.substr(7) + at("DATOS\\App.Db"));
  kir::held_files::release(db);
  EXPECT_EQ(answer(call("copy_file", {{"src", upper}, {"dst", at("copia.db")}})), "null");
}

TEST_F(WindowsFilesTest, ReplaceAtomicallyOverAFileThatExists) {
  const std::string path = at("config.json");
  wt::write_bytes(path, "{\"viejo\": true, \"largo\": \"................\"}");
  ASSERT_EQ(text_of(files::replace_atomically(path, "{\"nuevo\": 1}", 0600)), "ok");
  EXPECT_EQ(wt::read_bytes(path), "{\"nuevo\": 1}");
  ASSERT_EQ(text_of(files::replace_atomically(at("NUEVO.json"), "{}", 0600)), "ok");
  EXPECT_EQ(wt::read_bytes(at("nuevo.json")), "{}");
  // Held open by a reader that shares it for deletion too (as an editor or a search indexer
  // may), it is replaced all the same.
  {
    HANDLE reader = ::CreateFileW(wt::wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const std::string replaced = text_of(files::replace_atomically(path, "{\"tres\": 3}", 0600));
    ::CloseHandle(reader);
    if (replaced == "ok") {
      EXPECT_EQ(wt::read_bytes(path), "{\"tres\": 3}");
    } else {
      // Windows before the POSIX renames of NTFS (Windows 10 1607) refuses to replace a file
      // open elsewhere: the old contents stay whole.
      EXPECT_EQ(wt::read_bytes(path), "{\"nuevo\": 1}") << replaced;
    }
  }
  // Held open without sharing by another program, it is not replaced: the old contents stay
  // whole and no temporary file is left behind.
  wt::write_bytes(path, "{\"viejo\": 2}");
  HANDLE locker = ::CreateFileW(wt::wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  const std::string locked = text_of(files::replace_atomically(path, "{\"nuevo\": 2}", 0600));
  EXPECT_EQ(answer(call("file_exists", {{"path", path}})), "true");
  EXPECT_NE(answer(call("delete_file", {{"path", path}})), "null");
  ::CloseHandle(locker);
  EXPECT_NE(locked, "ok");
  EXPECT_EQ(wt::read_bytes(path), "{\"viejo\": 2}");
  std::vector<std::string> names = wt::names_in(root_.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NUEVO.json", "config.json"}));
}

TEST_F(WindowsFilesTest, ReadOnlyFilesAreReplacedRenamedOverAndDeleted) {
  const std::string path = at("solo-lectura.txt");
  wt::write_bytes(path, "viejo");
  ASSERT_TRUE(::SetFileAttributesW(wt::wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  files::Result<files::Info> info = files::stat(path);
  ASSERT_TRUE(info.ok());
  EXPECT_TRUE(info.value->readonly);
  wt::write_bytes(at("nuevo.txt"), "nuevo");
  EXPECT_EQ(answer(call("rename_file", {{"from", at("nuevo.txt")}, {"to", path}})), "null");
  EXPECT_EQ(wt::read_bytes(path), "nuevo");
  EXPECT_FALSE(wt::exists(at("nuevo.txt")));

  wt::write_bytes(at("otro.txt"), "otro");
  ASSERT_TRUE(::SetFileAttributesW(wt::wide(at("otro.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(answer(call("delete_file", {{"path", at("otro.txt")}})), "null");
  EXPECT_FALSE(wt::exists(at("otro.txt")));

  // A folder is not removed by delete_file; a non-empty one is not replaced by a rename.
  wt::make_folder(at("carpeta"));
  wt::write_bytes(at("carpeta\\dentro.txt"), "x");
  EXPECT_NE(answer(call("delete_file", {{"path", at("carpeta")}})), "null");
  EXPECT_TRUE(wt::exists(at("carpeta\\dentro.txt")));
  wt::make_folder(at("otra"));
  EXPECT_NE(answer(call("rename_file", {{"from", at("otra")}, {"to", at("carpeta")}})), "null");
  EXPECT_TRUE(wt::exists(at("carpeta\\dentro.txt")));
}

// Whether the system reads the path as a device ("\\.\AUX").
bool system_device(const std::string& path) {
  wchar_t full[MAX_PATH];
  DWORD size = ::GetFullPathNameW(wt::wide(path).c_str(), MAX_PATH, full, nullptr);
  return size > 0 && std::wstring_view(full, size).starts_with(LR"(\\.\)");
}

// The reserved names are devices in every folder: a read of one is refused at once (a read of
// "CON" would wait for the console's input for ever), and the grants refuse every change of one
// whatever its extension. With an extension ("aux.txt") the name is the device before Windows 11
// and under Wine, and a file of its own from Windows 11 on: the file layer follows the system it
// runs on.
TEST_F(WindowsFilesTest, ReservedNamesAreDevicesNeverFiles) {
  for (const char* name : {"CON", "nul", "COM1", "aux.txt", "Con.mp3"}) {
    const std::string path = at(name);
    const bool device = system_device(path);
    if (std::string_view(name).find('.') == std::string_view::npos) {
      EXPECT_TRUE(device) << name;
    }
    const std::string not_regular = "error: no es un archivo común: " + path;
    const std::string missing =
        "error: " + wt::system_message(ERROR_FILE_NOT_FOUND) + " (os error 2)";
    EXPECT_EQ(answer(call("read_file_bytes", {{"path", path}})), device ? not_regular : missing)
        << name;
    EXPECT_EQ(answer(call("write_file_text", {{"path", path}, {"content", "x"}})),
              "error: escritura no permitida fuera de las carpetas autorizadas: " + path +
                  " (elegí la carpeta con el diálogo del programa)")
        << name;
    if (device) {
      EXPECT_EQ(text_of(files::write_all(path, "x")), not_regular) << name;
      EXPECT_EQ(text_of(files::copy(at("nada.txt"), path)), not_regular) << name;
    }
  }
  std::vector<std::string> names = wt::names_in(root_.path());
  EXPECT_TRUE(names.empty()) << names.front();
}

TEST_F(WindowsFilesTest, FoldersAreMadeLevelByLevelAndRemovedWithoutFollowingLinks) {
  EXPECT_EQ(answer(call("ensure_dir", {{"path", at("a\\b/c\\")}})), "null");
  EXPECT_TRUE(wt::exists(at("a\\b\\c")));
  EXPECT_EQ(answer(call("ensure_dir", {{"path", at("A\\B\\C")}})), "null");
  wt::write_bytes(at("a\\b\\c\\f.txt"), "x");
  wt::make_folder(at("fuera"));
  wt::write_bytes(at("fuera\\guardado.txt"), "guardado");
  const bool linked = ::CreateSymbolicLinkW(
      wt::wide(at("a\\enlace")).c_str(), wt::wide(at("fuera")).c_str(),
      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  ASSERT_EQ(text_of(files::remove(at("a"), true)), "ok");
  EXPECT_FALSE(wt::exists(at("a")));
  EXPECT_EQ(wt::read_bytes(at("fuera\\guardado.txt")), "guardado")
      << (linked ? "through a link" : "(no link: the system made none)");
  // A drive's root has no "." or "..": its listing is read all the same.
  files::FolderReader drive(root_.path().substr(0, 3));
  EXPECT_FALSE(drive.error());
}

TEST(WindowsFolders, TheProgramsFoldersAreTheUsersApplicationDataFolders) {
  const std::string data = kir::app_data_folder("org.kirtavelin.desktop");
  const std::string cache = kir::app_cache_folder("org.kirtavelin.desktop");
  EXPECT_TRUE(files::is_absolute(data)) << data;
  EXPECT_TRUE(data.ends_with("\\AppData\\Roaming\\org.kirtavelin.desktop")) << data;
  EXPECT_TRUE(cache.ends_with("\\AppData\\Local\\org.kirtavelin.desktop")) << cache;
  EXPECT_TRUE(files::is_absolute(files::home_folder()));
}

TEST(WindowsFolders, TheComputersIdentityIsADigestOfItsMachineGuid) {
  // Wine's prefix has a MachineGuid as Windows does: the identity is its digest, stable, and
  // another program's differs.
  const std::string identity = kir::machine_identity("org.kirtavelin.desktop");
  ASSERT_EQ(identity.size(), 64u) << identity;
  EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos) << identity;
  EXPECT_EQ(kir::machine_identity("org.kirtavelin.desktop"), identity);
  EXPECT_NE(kir::machine_identity("org.kirtavelin.other"), identity);
}

}  // namespace
