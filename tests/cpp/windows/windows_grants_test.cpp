// Where the page may change files, by Windows' own rules, on real folders: a granted folder is
// matched whatever the case of its letters and whichever separator, and no spelling the system
// accepts (".." by its text, trailing dots and spaces, the reserved device names, another drive
// or a share) leads a change outside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/grants.hpp"
#include "windows_folder.hpp"

namespace {

using kir::Change;
using kir::Grants;
namespace files = kir::files;
namespace wt = kir::windows_test;

// The same path with its letters in the other case ("C:\Users\..." as "c:\uSERS\...") and
// "Música" as "MÚSICA", as a user or a stored location may write it.
std::string other_case(const std::string& path) {
  std::wstring text = wt::wide(path);
  for (wchar_t& c : text) {
    if (::IsCharUpperW(c)) {
      c = wchar_t(reinterpret_cast<uintptr_t>(::CharLowerW(reinterpret_cast<wchar_t*>(c))));
    } else if (::IsCharLowerW(c)) {
      c = wchar_t(reinterpret_cast<uintptr_t>(::CharUpperW(reinterpret_cast<wchar_t*>(c))));
    }
  }
  return wt::narrow(text);
}

std::string with_slashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

TEST(WindowsPaths, DriveLettersAndSharesAreAbsoluteAndBothSeparatorsCount) {
  struct Case {
    const char* path;
    bool absolute;
  };
  const std::vector<Case> cases = {
      {"C:\\Música", true},
      {"c:/Música", true},
      {"Z:\\", true},
      {"\\\\servidor\\musica", true},
      {"\\\\?\\C:\\Música", true},
      {"C:Música", false},
      {"\\Música", false},
      {"Música\\a.mp3", false},
      {"/home/ana", false},
      {"", false},
      {"1:\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(files::is_absolute(c.path), c.absolute) << c.path;
  EXPECT_STREQ(files::separator(), "\\");
  // Two spellings of one path are one, as the system compares names.
  EXPECT_EQ(files::comparable_path("C:\\Música\\Canción.mp3"),
            files::comparable_path("c:/MÚSICA/CANCIÓN.MP3"));
  EXPECT_NE(files::comparable_path("C:\\Música"), files::comparable_path("C:\\Musica"));
}

TEST(WindowsPaths, TheSystemFormDropsWhatTheSystemDropsAndRefusesDevices) {
  wt::WindowsFolder root;
  const std::string base = root.path();
  struct Case {
    std::string path;
    std::string form;  // empty: names a device
  };
  const std::vector<Case> cases = {
      {base + "\\a\\..\\b.txt", base + "\\b.txt"},
      {base + "/a/./b.txt", base + "\\a\\b.txt"},
      {base + "\\b.txt. . ", base + "\\b.txt"},
      {base + "\\b.txt...", base + "\\b.txt"},
      {base + "\\CON", ""},
      {base + "\\nul", ""},
      {base + "\\aux.txt", ""},
      {base + "\\Com1.mp3", ""},
      {base + "\\LPT9", ""},
      {base + "\\nul .txt", ""},
      {base + "\\CON\\x.txt", ""},
      {base + "\\CONSOLA.txt", base + "\\CONSOLA.txt"},
      {base + "\\nula.txt", base + "\\nula.txt"},
      {base + "\\COM10", base + "\\COM10"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> form = files::system_form(c.path);
    EXPECT_EQ(form.value_or(""), c.form) << c.path;
  }
}

class WindowsGrantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wt::make_folder(root_ / "Música");
    wt::make_folder(root_ / "Música\\Álbum");
    wt::make_folder(root_ / "Fuera");
    wt::make_folder(root_ / "Datos");
    wt::write_bytes(root_ / "Fuera\\perfil.txt", "original");
    wt::write_bytes(root_ / "Música\\Álbum\\pista.mp3", "ID3");
  }
  std::string at(const std::string& name) const { return root_ / name; }
  wt::WindowsFolder root_;
};

TEST_F(WindowsGrantsTest, AGrantedFolderMatchesWhateverTheCaseAndNothingLeadsOutsideIt) {
  // The data folder does not exist yet (the first start): its own letters as written count, in
  // any case, too.
  Grants grants({at("Datos\\Nuevo")}, at("Datos\\grants.json"));
  ASSERT_FALSE(grants.grant_folder(at("Música")));
  const std::string musica = at("Música");
  struct Case {
    std::string path;
    Change change;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {musica + "\\a.txt", Change::write, true},
      {other_case(musica) + "\\a.txt", Change::write, true},
      {with_slashes(musica) + "/a.txt", Change::write, true},
      {other_case(musica) + "\\ÁLBUM\\PISTA.MP3", Change::remove, true},
      {musica + "\\nueva\\más\\a.txt", Change::write, true},
      {other_case(musica) + "\\NUEVA\\MÁS", Change::make_folder, true},
      {other_case(musica), Change::make_folder, true},
      {"\\\\?\\" + musica + "\\a.txt", Change::write, true},
      {musica + "\\a.txt. . ", Change::write, true},  // the system drops the dots and spaces
      {at("DATOS\\NUEVO\\app.db"), Change::write, true},
      {at("datos\\nuevo\\SUB"), Change::make_folder, true},
      // The granted folder itself is never replaced or removed, however spelt.
      {other_case(musica), Change::remove, false},
      {musica + ".", Change::write, false},
      {musica + "\\.. ", Change::write, false},
      {musica + "\\...", Change::remove, false},
      {musica + " .\\", Change::remove, false},
      // ".." by its text, wherever it stands.
      {musica + "\\..\\Fuera\\perfil.txt", Change::write, false},
      {musica + "/../Fuera/perfil.txt", Change::write, false},
      {musica + "\\nueva\\..\\..\\Fuera\\perfil.txt", Change::write, false},
      {musica + "\\Álbum\\..\\..\\Fuera", Change::make_folder, false},
      {musica + ". \\..\\Fuera\\perfil.txt", Change::write, false},
      {"\\\\?\\" + musica + "\\..\\Fuera\\perfil.txt", Change::write, false},
      {at("Fuera\\perfil.txt"), Change::write, false},
      {at("Fuera\\perfil.txt"), Change::remove, false},
      {at("MúsicaOtra\\a.txt"), Change::write, false},  // a name that only starts like it
      // The reserved names are devices in every folder, never files of it.
      {musica + "\\CON", Change::write, false},
      {musica + "\\NUL", Change::write, false},
      {musica + "\\nul", Change::remove, false},
      {musica + "\\aux.txt", Change::write, false},
      {musica + "\\AUX .mp3", Change::write, false},
      {musica + "\\COM1", Change::write, false},
      {musica + "\\lpt1.txt", Change::write, false},
      {musica + "\\CON\\a.txt", Change::write, false},
      {musica + "\\PRN", Change::make_folder, false},
      // Another drive, a share, the drive's own root, a path relative to a drive's folder.
      {"Q:\\Música\\a.txt", Change::write, false},
      {"\\\\servidor\\musica\\a.txt", Change::write, false},
      {musica.substr(0, 3), Change::make_folder, false},
      {musica.substr(0, 2) + "a.txt", Change::write, false},
      {"\\a.txt", Change::write, false},
      // The list of grants is the host's alone, in any case.
      {other_case(at("Datos\\grants.json")), Change::write, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!grants.check(c.path, c.change), c.allowed)
        << c.path << " " << int(c.change) << ": " << grants.check(c.path, c.change).value_or("");
  }
}

TEST_F(WindowsGrantsTest, AFolderGrantedInOneCaseIsGrantedInEvery) {
  Grants grants({}, at("Datos\\grants.json"));
  ASSERT_FALSE(grants.grant_folder(other_case(at("Música"))));
  EXPECT_FALSE(grants.check(at("Música\\Álbum\\nueva.mp3"), Change::write));
  EXPECT_FALSE(grants.check(with_slashes(at("MÚSICA/ÁLBUM/NUEVA.MP3")), Change::write));
  EXPECT_TRUE(grants.check(at("Fuera\\nueva.mp3"), Change::write));
  // A saved file is granted by itself, in any case, and nothing beside it.
  ASSERT_FALSE(grants.grant_file(at("Fuera\\Sesión.rtf")));
  EXPECT_FALSE(grants.check(other_case(at("Fuera\\Sesión.rtf")), Change::write));
  EXPECT_TRUE(grants.check(at("Fuera\\Sesión2.rtf"), Change::write));
  // Kept for the next run, in the case it was granted.
  Grants again({}, at("Datos\\grants.json"));
  EXPECT_FALSE(again.check(at("Música\\x.mp3"), Change::write));
  EXPECT_FALSE(again.check(at("FUERA\\SESIÓN.RTF"), Change::write));
}

}  // namespace
