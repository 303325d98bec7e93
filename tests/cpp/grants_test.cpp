// Where the page may change files: the data and cache folders and what the user picked through
// the host's dialogs, on real folders, files and links in a temporary folder; then the same
// through the headless host, whose dialogs answer from a script as the user would.
#include "core/grants.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "headless_process.hpp"

namespace fs = std::filesystem;
using kir::Change;
using kir::Grants;
using kir::json;

namespace {

// Checks which paths may be changed, first on a `Grants` object directly and then from outside,
// through a headless host process that receives JSON lines. Each test builds a temporary tree with
// granted and ungranted folders and links crossing between them. `check` answers nothing when a
// change is allowed and a refusal text otherwise, so an empty result means permission. Picks are
// saved in grants.json inside the data folder, which is how a second object or a second host run
// finds them, and why that file must stay closed to the page although its folder is open.
class TempRoot {
 public:
  TempRoot() {
    std::string pattern = (fs::temp_directory_path() / "kir-grants-XXXXXX").string();
    // Throws because a constructor cannot use the ASSERT macros; the destructor does not run then,
    // and no folder has been made that it should remove.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    // Compared where paths really lead: the temporary folder itself may be reached by a link.
    path_ = fs::canonical(pattern);
    for (const char* folder : {"data", "cache", "picked", "outside"}) {
      fs::create_directories(path_ / folder);
    }
    std::ofstream(path_ / "outside" / "profile") << "original";
    // The two links cross the border in opposite directions, so that neither the beginning of a
    // path nor its spelling tells where it leads.
    fs::create_directory_symlink(path_ / "outside", path_ / "data" / "to-outside");
    fs::create_directory_symlink(path_ / "data", path_ / "outside" / "to-data");
  }
  ~TempRoot() {
    // The overload with an error code keeps the destructor from throwing. `remove_all` deletes
    // links without following them, so the two crossing links cause no loop.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // The name must not begin with a slash: joining an absolute path would discard the temporary
  // folder. A trailing slash and ".." are kept as written, which the cases below rely on.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened gives an empty string, so comparing with "original" also catches a
// file that was removed.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Grants, AllowChangesOnlyInsideGrantedFoldersWhereverThePathLeads) {
  TempRoot root;
  // The list of folders is open from the start; the second argument is the file where later picks
  // are kept, placed here inside an open folder on purpose.
  Grants grants({root / "data", root / "cache"}, root / "data/grants.json");
  struct Case {
    std::string path;
    Change change;
    bool allowed;
  };
  // The decision follows where a path leads: "outside/to-data/app.db" ends in data and is allowed,
  // while "data/to-outside/profile" ends outside and is refused. Removing "data/to-outside" is
  // allowed because that changes the link, which lives in data. The granted folder itself may be
  // "made", as it already exists, but not removed or written over.
  const std::vector<Case> cases = {
      {root / "data/app.db", Change::write, true},
      {root / "cache/cookies", Change::write, true},
      {root / "data/new/deeper/file", Change::write, true},
      {root / "data/new/deeper", Change::make_folder, true},
      {root / "data", Change::make_folder, true},
      {root / "data/", Change::make_folder, true},
      {root / "data/to-outside", Change::remove, true},  // the link itself, not its target
      {root / "outside/to-data/app.db", Change::write, true},
      {root / "outside/profile", Change::write, false},
      {root / "outside/profile", Change::remove, false},
      {root / "outside/new", Change::make_folder, false},
      {root / "data/../outside/profile", Change::write, false},
      {root / "data/to-outside/profile", Change::write, false},
      {root / "data/to-outside/profile", Change::remove, false},
      {root / "data/missing/../../outside/profile", Change::write, false},
      {root / "datagone/file", Change::write, false},  // a name that only starts like "data"
      {root / "data", Change::remove, false},          // the granted folder itself
      {root / "data", Change::write, false},
      {root / "picked/song.mp3", Change::write, false},  // not picked yet
      {root / "data/grants.json", Change::write, false},
      {root / "data/grants.json", Change::remove, false},
      {root / "outside/to-data/grants.json", Change::write, false},
      {"/", Change::remove, false},
  };
  for (const Case& c : cases) {
    std::optional<std::string> refused = grants.check(c.path, c.change);
    EXPECT_EQ(!refused.has_value(), c.allowed) << c.path << " " << int(c.change);
    if (refused) {
      // The refusal must quote the path as it was asked, not as it was resolved, so that the
      // caller recognises it.
      EXPECT_NE(refused->find(c.path), std::string::npos) << *refused;
    }
  }
  // "~/x" is here because the tilde is not expanded: it is an ordinary relative name.
  for (const std::string relative : {"data/app.db", "./x", "", "~/x"}) {
    std::optional<std::string> refused = grants.check(relative, Change::write);
    ASSERT_TRUE(refused.has_value()) << relative;
    // For the empty path only a refusal is required, not this wording.
    if (!relative.empty()) {
      EXPECT_EQ(*refused, "La ruta no es absoluta: " + relative);
    }
  }
}

TEST(Grants, DialogAnswersAreGrantedAndKeptForTheNextRun) {
  TempRoot root;
  {
    Grants grants({root / "data"}, root / "data/grants.json");
    // The grant functions follow the same rule as `check`: no value means that the grant was
    // accepted, and a text says why it was not.
    EXPECT_FALSE(grants.grant_folder(root / "picked").has_value());
    // The file does not exist yet, as is usual for an answer to "save as"; granting it must not
    // depend on finding it.
    EXPECT_FALSE(grants.grant_file(root / "outside/export.zip").has_value());
    EXPECT_FALSE(grants.check(root / "picked/P1/song.mp3", Change::write));
    EXPECT_FALSE(grants.check(root / "picked/P1", Change::make_folder));
    EXPECT_FALSE(grants.check(root / "outside/export.zip", Change::write));
    // A picked file may be written but not removed, and its neighbours in the same folder gain
    // nothing, unlike a picked folder, which opens all that is below it.
    EXPECT_TRUE(grants.check(root / "outside/export.zip", Change::remove));
    EXPECT_TRUE(grants.check(root / "outside/other.zip", Change::write));
    EXPECT_TRUE(grants.grant_folder("relative/folder").has_value());
  }
  {
    // This object is given only the data folder, so the two permissions below can come only from
    // the list that the first one left on the disk.
    Grants again({root / "data"}, root / "data/grants.json");
    EXPECT_FALSE(again.check(root / "picked/P1/song.mp3", Change::write));
    EXPECT_FALSE(again.check(root / "outside/export.zip", Change::write));
    EXPECT_TRUE(again.check(root / "outside/profile", Change::write));
  }
  // A folder picked that holds the list of grants: the list itself and its folders stay closed.
  {
    Grants wide({root / "data"}, root / "data/grants.json");
    EXPECT_FALSE(wide.grant_folder(root.path().string()).has_value());
    // The same file was refused a moment ago; now the picked folder contains it, which proves that
    // the wide grant took effect before its exceptions are checked.
    EXPECT_FALSE(wide.check(root / "outside/profile", Change::write));
    EXPECT_TRUE(wide.check(root / "data/grants.json", Change::write));
    EXPECT_TRUE(wide.check(root / "data", Change::remove));
    EXPECT_TRUE(wide.check(root.path().string(), Change::remove));
  }
  // A damaged or foreign list grants nothing and ends nothing.
  for (const std::string text :
       {"{nope", "[1]", "{\"folders\": [1, \"relative\", [[[[[]]]]]]}", "{\"folders\": \"/\"}"}) {
    // Written directly to the disk, as the grants would refuse it. The temporary stream is closed
    // at the end of the statement, before the list is loaded.
    std::ofstream(root.path() / "data/grants.json", std::ios::trunc) << text;
    // The four texts break at different depths: not JSON, an array instead of an object, a list
    // with entries that are not absolute paths, and a string where the list should be. Taking that
    // last "/" as a folder would open the whole disk.
    Grants damaged({root / "data"}, root / "data/grants.json");
    EXPECT_TRUE(damaged.check(root / "picked/song.mp3", Change::write)) << text;
    // The folders passed to the constructor do not depend on the list, so the program can still
    // write its own data when the list is unusable.
    EXPECT_FALSE(damaged.check(root / "data/app.db", Change::write)) << text;
  }
}

// The headless host: one request on any channel, answered as {"ok"} or {"err"}.
json request(kir_test::HeadlessProcess& host, const std::string& channel, const json& payload) {
  // Shared by all the calls in the process, so no two requests carry the same id, even to
  // different hosts.
  static int id = 0;
  std::string answer =
      host.send_line(json{{"id", ++id}, {"channel", channel}, {"payload", payload}}.dump());
  // Turns silence into an error answer, so the test fails with a readable message instead of an
  // exception from parsing an empty line.
  if (answer.empty()) return {{"err", "no answer from the host"}};
  json parsed = json::parse(answer);
  // The id differs in each request; without it the answer can be compared whole with {"ok": ...}.
  parsed.erase("id");
  return parsed;
}

// A success becomes a text that starts with "ok: ", so a search for the refusal fails on it and
// the message shows what the host really answered.
std::string error_of(const json& answer) {
  return answer.contains("err") ? answer["err"].get<std::string>() : "ok: " + answer.dump();
}

TEST(Grants, TheHostWritesOutsideItsFoldersOnlyWhereItsDialogsAnswered) {
  TempRoot root;
  // Both hosts in this test start with the same arguments; sharing the data folder is what lets
  // the second one find the picks of the first.
  const std::vector<std::string> argv = {KIR_HEADLESS_PATH, "--data-dir", root / "data",
                                         "--cache-dir", root / "cache"};
  const std::string song = root / "picked/P1/song.mp3";
  {
    kir_test::HeadlessProcess host(argv, {});
    // Before any dialog: every way of changing a file outside is refused, naming the path.
    const std::string profile = root / "outside/profile";
    // A rename is tried in both directions because it changes both ends: moving a file out of a
    // foreign folder deletes it there. Some sources do not exist, so the permission has to be
    // checked before the files are looked at.
    const std::vector<std::pair<std::string, json>> writes = {
        {"write_file_text", {{"path", profile}, {"content", "planted"}}},
        {"copy_file", {{"src", root / "data/grants.json"}, {"dst", profile}}},
        {"rename_file", {{"from", profile}, {"to", root / "data/moved"}}},
        {"rename_file", {{"from", root / "data/x"}, {"to", profile}}},
        {"delete_file", {{"path", profile}}},
        {"ensure_dir", {{"path", root / "outside/autostart"}}},
        {"zip_files", {{"sources", json::array()}, {"dst", profile}}},
        {"unzip_file", {{"src", profile}, {"dstDir", root / "outside/unpacked"}}},
    };
    for (const auto& [cmd, args] : writes) {
      std::string error = error_of(host.invoke(cmd, args));
      EXPECT_NE(error.find("fuera de las carpetas autorizadas"), std::string::npos)
          << cmd << ": " << error;
      // The message must name the path outside even when the other path of the command is an
      // allowed one.
      EXPECT_NE(error.find(root / "outside"), std::string::npos) << cmd << ": " << error;
    }
    // The same target through the other channel, which has its own operations. The last one starts
    // in the data folder and leaves it by a link, and the recursive removal aims at the whole
    // folder.
    const std::vector<json> fs_writes = {
        {{"op", "write_text_file"}, {"path", profile}, {"text", "planted"}},
        {{"op", "write_file"}, {"path", profile}, {"data", "eA=="}},
        {{"op", "create"}, {"path", profile}},
        {{"op", "truncate"}, {"path", profile}},
        {{"op", "copy_file"}, {"from", root / "data/x"}, {"to", profile}},
        {{"op", "rename"}, {"from", profile}, {"to", root / "data/moved"}},
        {{"op", "remove"}, {"path", root / "outside"}, {"recursive", true}},
        {{"op", "remove"}, {"path", root / "data/to-outside/profile"}},
    };
    for (const json& op : fs_writes) {
      std::string error = error_of(request(host, "fs", op));
      EXPECT_NE(error.find("fuera de las carpetas autorizadas"), std::string::npos)
          << op.dump() << ": " << error;
    }
    // Opening a database that does not exist can create its file, so the path has to be refused
    // before it is opened; the check on x.db below makes sure of it.
    EXPECT_NE(error_of(request(host, "sql",
                               {{"op", "execute"},
                                {"db", "sqlite:" + (root / "outside/x.db")},
                                {"sql", "CREATE TABLE t(a)"},
                                {"values", json::array()}}))
                  .find("fuera de las carpetas autorizadas"),
              std::string::npos);
    // The texts alone do not prove that nothing happened, so the disk is checked once all the
    // attempts have been made.
    EXPECT_EQ(read_text(root.path() / "outside/profile"), "original");
    EXPECT_FALSE(fs::exists(root.path() / "outside/x.db"));

    // The list of grants cannot be written through any bridge.
    const std::string list = root / "data/grants.json";
    // The path lies in the data folder, which is open, so the refusal has to come from the rule
    // about the list itself and carries a different text.
    EXPECT_NE(error_of(host.invoke("write_file_text", {{"path", list}, {"content", "{}"}}))
                  .find("carpetas autorizadas del programa"),
              std::string::npos);
    EXPECT_NE(
        error_of(request(host, "fs", {{"op", "write_text_file"}, {"path", list}, {"text", "{}"}}))
            .find("carpetas autorizadas del programa"),
        std::string::npos);
    // The store is given a name and not a path, so it needs its own refusal; if the write went
    // through, "/" would become a granted folder.
    EXPECT_NE(error_of(request(host, "store",
                               {{"op", "set"},
                                {"name", "grants.json"},
                                {"key", "folders"},
                                {"value", json::array({"/"})}}))
                  .find("reservado"),
              std::string::npos);
    // Here the database has a bare file name, and the refusal must still recognise it as the list
    // of grants.
    EXPECT_NE(error_of(request(host, "sql",
                               {{"op", "execute"},
                                {"db", "sqlite:grants.json"},
                                {"sql", "CREATE TABLE t(a)"},
                                {"values", json::array()}}))
                  .find("carpetas autorizadas del programa"),
              std::string::npos);
    // Settings written through the store grant nothing.
    EXPECT_TRUE(request(host, "store",
                        {{"op", "set"},
                         {"name", "config.json"},
                         {"key", "musicBasePath"},
                         {"value", root / "picked"}})
                    .contains("ok"));
    // `error_of` turns a success into the text "ok: " followed by {"ok":null}, so differing from
    // it means that the folder was not made.
    EXPECT_NE(error_of(host.invoke("ensure_dir", {{"path", root / "picked/P1"}})),
              error_of(json{{"ok", nullptr}}));

    // The user picks the folder, then chooses where to save a file.
    ASSERT_TRUE(request(host, "script",
                        {{"op", "dialogs"},
                         {"answers", json::array({{{"ok", root / "picked"}},
                                                  {{"ok", root / "outside/export.zip"}}})}})
                    .contains("ok"));
    // The scripted answers are used up in order: the folder goes to this dialog and the file to
    // the save dialog after it. Swapping the two calls would give each the other's answer.
    EXPECT_EQ(request(host, "dialog", {{"op", "open"}, {"directory", true}}),
              (json{{"ok", root / "picked"}}));
    EXPECT_EQ(request(host, "dialog", {{"op", "save"}}),
              (json{{"ok", root / "outside/export.zip"}}));
    // The very command refused before the dialogs; only the user's pick has changed in between.
    // The folder must also exist before the song is written into it.
    EXPECT_EQ(host.invoke("ensure_dir", {{"path", root / "picked/P1"}}), (json{{"ok", nullptr}}));
    EXPECT_EQ(host.invoke("write_file_text", {{"path", song}, {"content", "ID3"}}),
              (json{{"ok", nullptr}}));
    // `may_write` answers true or false and does not treat a path outside as an error, so a caller
    // can ask before trying.
    EXPECT_EQ(request(host, "fs", {{"op", "may_write"}, {"path", song}}), (json{{"ok", true}}));
    EXPECT_EQ(request(host, "fs", {{"op", "may_write"}, {"path", profile}}), (json{{"ok", false}}));
    EXPECT_EQ(host.invoke("zip_files", {{"sources", json::array({{{"src", song}, {"name", "a"}}})},
                                        {"dst", root / "outside/export.zip"}}),
              (json{{"ok", nullptr}}));
    // The file picked for saving is in the same folder as this one, which shows that the grant
    // covers that file and not its folder.
    EXPECT_NE(error_of(host.invoke("write_file_text", {{"path", profile}, {"content", "x"}}))
                  .find("fuera de las carpetas autorizadas"),
              std::string::npos);
  }
  // The next run still has what the dialogs answered.
  {
    kir_test::HeadlessProcess host(argv, {});
    // The song can be deleted because it is inside a picked folder; no dialog has been scripted or
    // answered in this run.
    EXPECT_EQ(host.invoke("delete_file", {{"path", song}}), (json{{"ok", nullptr}}));
    EXPECT_NE(error_of(host.invoke("delete_file", {{"path", root / "outside/profile"}}))
                  .find("fuera de las carpetas autorizadas"),
              std::string::npos);
  }
  EXPECT_EQ(read_text(root.path() / "outside/profile"), "original");
}

TEST(Grants, EveryCommandRefusesARelativePath) {
  TempRoot root;
  kir_test::HeadlessProcess host({KIR_HEADLESS_PATH, "--data-dir", root / "data"}, {});
  // An absolute path in the data folder, where changes are allowed, so in the commands with two
  // paths the relative one is the only reason to refuse.
  const std::string absolute = root / "data/x";
  // Commands that merely read are included as well: a relative path would depend on the folder the
  // host was started from. Those with two paths are tried with the relative one on each side in
  // turn.
  const std::vector<std::pair<std::string, json>> cases = {
      {"file_exists", {{"path", "data/x"}}},
      {"ensure_dir", {{"path", "data/x"}}},
      {"copy_file", {{"src", "data/x"}, {"dst", absolute}}},
      {"copy_file", {{"src", absolute}, {"dst", "data/x"}}},
      {"rename_file", {{"from", "data/x"}, {"to", absolute}}},
      {"rename_file", {{"from", absolute}, {"to", "data/x"}}},
      {"delete_file", {{"path", "data/x"}}},
      {"read_file_bytes", {{"path", "data/x"}}},
      {"write_file_text", {{"path", "data/x"}, {"content", ""}}},
      {"list_subdirs", {{"path", "data/x"}}},
      {"scan_music_folder", {{"path", "data/x"}}},
      {"parse_itunes_library", {{"path", "data/x"}}},
      {"parse_winamp_library", {{"mlFolderPath", "data/x"}}},
      {"zip_files",
       {{"sources", json::array({{{"src", "data/x"}, {"name", "x"}}})}, {"dst", absolute}}},
      {"zip_files", {{"sources", json::array()}, {"dst", "data/x"}}},
      {"unzip_file", {{"src", "data/x"}, {"dstDir", absolute}}},
      {"unzip_file", {{"src", absolute}, {"dstDir", "data/x"}}},
  };
  for (const auto& [cmd, args] : cases) {
    EXPECT_EQ(error_of(host.invoke(cmd, args)), "La ruta no es absoluta: data/x") << cmd << args;
  }
  for (const char* op : {"read_dir", "stat", "read_file", "read_text_file", "exists", "remove",
                         "create", "truncate", "may_write"}) {
    // This channel words its refusal with a small first letter, unlike the commands above; both
    // texts are compared exactly, so they have to be changed along with the tests.
    EXPECT_EQ(error_of(request(host, "fs", {{"op", op}, {"path", "data/x"}})),
              "la ruta no es absoluta: data/x")
        << op;
  }
}

}  // namespace
