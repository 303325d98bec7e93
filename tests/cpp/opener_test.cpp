// The opener through the host's channel, on real files in a temporary folder: what would run
// rather than be shown is refused before the system is asked; folders and documents open; a
// mailto: address reaches the system with only its to, cc, subject and body.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "core/settings.hpp"
#include "ipc/capability.hpp"
#include "ipc/host.hpp"

namespace fs = std::filesystem;
using kir::json;
using kir::Outcome;

namespace {

// Records what the system would have been asked to open; a stand-in for the desktop's handlers,
// which do not run here.
class RecordingPlatform final : public kir::Platform {
 public:
  // The dialog methods answer straight away with an error through refuse(), so a call that strayed
  // into a dialog shows up as a failed outcome instead of waiting for a user.
  void open_files(const kir::FileDialogRequest&, kir::PathsThen then) override { refuse(then); }
  void pick_folder(const kir::FileDialogRequest&, kir::PathsThen then) override { refuse(then); }
  void save_file(const kir::FileDialogRequest&, kir::PathsThen then) override { refuse(then); }
  void show_message(const kir::MessageRequest&, kir::DoneThen then) override { refuse(then); }
  void ask(const kir::MessageRequest&, kir::Then<bool> then) override { refuse(then); }
  // The three opening methods record an object in the shape of the page's own payload, "op" plus
  // its one argument, so that a test can compare an entry with plain JSON.
  void open_url(const std::string& url, kir::DoneThen then) override {
    record({{"op", "open_url"}, {"url", url}}, then);
  }
  void open_path(const std::string& path, kir::DoneThen then) override {
    record({{"op", "open_path"}, {"path", path}}, then);
  }
  void reveal(const std::string& path, kir::DoneThen then) override {
    record({{"op", "reveal"}, {"path", path}}, then);
  }
  // Hands out a copy made under the lock, so the caller can count or index the entries while
  // another thread adds more.
  std::vector<json> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  // A template because the callbacks carry different result types (paths, a bool, done); the empty
  // braces build an empty result of whichever type the callback expects.
  template <class Then>
  static void refuse(const Then& then) {
    then({std::string("no dialogs here"), {}});
  }
  // The entry is stored before the callback runs, so a test that has received its answer is sure
  // to find the entry in opened().
  void record(json call, const kir::DoneThen& then) {
    {
      // The inner block releases the lock before then() is called: a callback that reached
      // opened() on the same thread would otherwise deadlock, since std::mutex is not recursive.
      std::lock_guard lock(mutex_);
      opened_.push_back(std::move(call));
    }
    then({std::nullopt, true});
  }

  std::mutex mutex_;
  std::vector<json> opened_;
};

// Each test gets a fresh folder, host and recorder, so the counts of one test do not carry into
// another. platform_ is declared before host_, which is built on it, and so is destroyed after it.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so it needs a writable string; afterwards
    // pattern holds the real folder.
    std::string pattern = (fs::temp_directory_path() / "kir-opener-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    kir::Settings settings;
    // The host's data goes in a subfolder, apart from the files the tests create but removed along
    // with them.
    settings.app_data_dir = (dir_ / "data").string();
    host_ = std::make_unique<kir::Host>(settings, platform_);
  }
  void TearDown() override {
    // The host goes first, so that nothing of it is still working in the folder when the folder is
    // deleted.
    host_.reset();
    fs::remove_all(dir_);
  }

  // Turns the host's callback into a plain return value. The promise sits in a shared_ptr because
  // std::promise cannot be copied, while the lambda that holds it must stay copyable to fit a
  // std::function. The answer may come on another thread or before handle() returns; the future
  // covers both.
  Outcome call(json payload) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    host_->handle("opener", payload, [promise](Outcome o) { promise->set_value(std::move(o)); });
    return future.get();
  }

  fs::path file(const std::string& name, const std::string& text, fs::perms mode) {
    fs::path path = dir_ / name;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // mode changes and the path is returned.
    std::ofstream(path) << text;
    // Replaces the whole mode, so the execute bits are exactly those asked for, whatever the
    // umask.
    fs::permissions(path, mode);
    return path;
  }

  fs::path dir_;
  RecordingPlatform platform_;
  std::unique_ptr<kir::Host> host_;
};

TEST_F(OpenerTest, OpensFoldersAndDocumentsAndRefusesWhatWouldRun) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  const auto rwx = rw | fs::perms::owner_exec;
  fs::create_directories(dir_ / "Apuntes");
  const fs::path pdf = file("guia.pdf", "%PDF-1.4", rw);
  const fs::path script = file("limpiar.sh", "#!/bin/sh\nrm -rf ~\n", rwx);
  // The mode is 0610: the owner cannot execute it but the group can, so a check of the owner's bit
  // alone would let it through.
  const fs::path plain_exec = file("informe.pdf", "%PDF-1.4", rw | fs::perms::group_exec);
  const fs::path desktop = file("abrir.desktop", "[Desktop Entry]\nExec=sh\n", rw);
  // Neither the name nor the mode gives this one away; its first two bytes, "#!", do.
  const fs::path shebang = file("notas.txt", "#!/usr/bin/python3\nimport os\n", rw);
  // It has no "#!" line and no execute bit, so the refusal has to come from the extension,
  // compared without regard to case.
  const fs::path python = file("tarea.PY", "print(1)\n", rw);
  // The links carry harmless media names, so the check has to follow them to the target; the
  // refusal still quotes the link, the path the page sent.
  fs::create_symlink(script, dir_ / "cancion.mp3");
  fs::create_symlink(desktop, dir_ / "portada.jpg");
  // A plain open of a pipe for reading blocks until a writer comes, so the opener has to look at
  // the file's type before its contents.
  ASSERT_EQ(::mkfifo((dir_ / "tubo").c_str(), 0600), 0);

  struct Case {
    std::string label;
    json payload;
    std::string refusal;  // empty: handed to the system
  };
  const std::string no_programs = "opener.open_path no abre programas ni guiones: ";
  const std::string absolute = "opener.open_path necesita una ruta absoluta";
  auto open = [](const fs::path& path) {
    return json{{"op", "open_path"}, {"path", path.string()}};
  };
  const Case cases[] = {
      {"a folder", open(dir_ / "Apuntes"), ""},
      {"a document", open(pdf), ""},
      {"a document that does not exist (the system answers)", open(dir_ / "falta.pdf"), ""},
      {"an executable script", open(script), no_programs + script.string()},
      {"a document with an execute bit", open(plain_exec), no_programs + plain_exec.string()},
      {"a .desktop launcher", open(desktop), no_programs + desktop.string()},
      {"a missing .desktop launcher", open(dir_ / "x.desktop"),
       no_programs + (dir_ / "x.desktop").string()},
      {"a script without an execute bit", open(shebang), no_programs + shebang.string()},
      {"a script by its name", open(python), no_programs + python.string()},
      {"a link to a script", open(dir_ / "cancion.mp3"),
       no_programs + (dir_ / "cancion.mp3").string()},
      {"a link to a launcher", open(dir_ / "portada.jpg"),
       no_programs + (dir_ / "portada.jpg").string()},
      {"a named pipe", open(dir_ / "tubo"),
       "opener.open_path solo abre archivos y carpetas: " + (dir_ / "tubo").string()},
      {"a relative path", {{"op", "open_path"}, {"path", "guia.pdf"}}, absolute},
      {"a relative path upwards", {{"op", "open_path"}, {"path", "../bin/sh"}}, absolute},
      {"an empty path", {{"op", "open_path"}, {"path", ""}}, absolute},
      {"a path that is no text", {{"op", "open_path"}, {"path", 7}}, absolute},
      {"no path", {{"op", "open_path"}}, absolute},
  };
  for (const Case& c : cases) {
    // The count taken before the call tells the two outcomes apart: one more entry when the path
    // was handed over, no change when it was refused.
    const size_t before = platform_.opened().size();
    Outcome outcome = call(c.payload);
    if (c.refusal.empty()) {
      EXPECT_TRUE(outcome.ok) << c.label << ": " << outcome.error;
      EXPECT_EQ(platform_.opened().size(), before + 1) << c.label;
    } else {
      EXPECT_EQ(outcome.error, c.refusal) << c.label;
      EXPECT_EQ(platform_.opened().size(), before) << c.label << ": the system was asked";
    }
  }
}

TEST_F(OpenerTest, MailAddressesKeepOnlyToCcSubjectAndBody) {
  struct Case {
    std::string url, handed;
  };
  // Names are compared decoded and without regard to case, but kept fields pass through as
  // written: "%61ttach" is "attach" and goes, "Body" stays "Body". bcc goes too. When no field is
  // left the "?" goes with them, and a fragment is cut off. Other schemes are not touched.
  const Case cases[] = {
      {"mailto:ana@example.org", "mailto:ana@example.org"},
      {"mailto:ana@example.org?subject=Hola&body=Clase%20del%20martes",
       "mailto:ana@example.org?subject=Hola&body=Clase%20del%20martes"},
      {"mailto:ana@example.org?attach=/home/ana/.ssh/id_rsa&subject=x",
       "mailto:ana@example.org?subject=x"},
      {"mailto:?to=a@x.org&cc=b@x.org&bcc=c@x.org&ATTACH=/etc/passwd&Body=hi",
       "mailto:?to=a@x.org&cc=b@x.org&Body=hi"},
      {"MAILTO:a@x.org?%61ttach=/etc/passwd&attachment=/etc/shadow&subject=s",
       "MAILTO:a@x.org?subject=s"},
      {"mailto:a@x.org?attach=/etc/passwd", "mailto:a@x.org"},
      {"mailto:a@x.org?subject=a#attach=/etc/passwd", "mailto:a@x.org?subject=a"},
      {"https://example.org/?attach=1", "https://example.org/?attach=1"},
  };
  for (const Case& c : cases) {
    Outcome outcome = call({{"op", "open_url"}, {"url", c.url}});
    ASSERT_TRUE(outcome.ok) << c.url << ": " << outcome.error;
    EXPECT_EQ(platform_.opened().back(), (json{{"op", "open_url"}, {"url", c.handed}})) << c.url;
    // The filter is also called directly, so a failure shows whether the rewriting or the way to
    // the system went wrong.
    EXPECT_EQ(kir::Capability::with_mail_fields_only(c.url), c.handed) << c.url;
  }
}

}  // namespace
