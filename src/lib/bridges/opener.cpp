// The opener bridge: hands paths and addresses to the system's handlers. The capability check has
// already allowed the operation (absolute paths; mailto:, tel:, http: and https: addresses). What
// the system would run rather than show is refused here: a file with an execute bit, a launcher
// (".desktop") and a script, by its name, its first bytes or the name of the file a link points
// to. Folders and documents open. A mailto: address keeps only its to, cc, subject and body.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "bridges/bridges.hpp"
#include "ipc/capability.hpp"

namespace kir {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Names the system would run: launchers, scripts and programs of the common platforms.
bool runnable_name(const std::string& path) {
  static const std::array<const char*, 22> kExtensions = {
      ".desktop", ".sh",  ".bash", ".zsh", ".csh", ".ksh", ".fish", ".py",
      ".pyw",     ".pl",  ".rb",   ".php", ".js",  ".jar", ".run",  ".appimage",
      ".exe",     ".bat", ".cmd",  ".com", ".ps1", ".vbs"};
  const std::string name = lower(path.substr(path.rfind('/') + 1));
  for (const char* extension : kExtensions) {
    const std::string ext(extension);
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
      return true;
    }
  }
  return false;
}

bool starts_with_interpreter_line(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[2] = {};
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n == 2 && head[0] == '#' && head[1] == '!';
}

// Nothing when `path` may be opened; otherwise the refusal. A path that does not exist is left to
// the system, which answers its own error.
std::optional<std::string> open_path_problem(const std::string& path) {
  const std::string refused = "opener.open_path no abre programas ni guiones: " + path;
  if (runnable_name(path)) return refused;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  if (!S_ISREG(info.st_mode)) return "opener.open_path solo abre archivos y carpetas: " + path;
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return refused;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr && runnable_name(resolved)) return refused;
  if (starts_with_interpreter_line(path)) return refused;
  return std::nullopt;
}

class OpenerBridge final : public Bridge {
 public:
  explicit OpenerBridge(Platform& platform) : platform_(platform) {}
  void handle(const json& operation, Reply reply) override {
    const std::string op = operation.value("op", "");
    if (op == "open_path") {
      if (auto problem = open_path_problem(operation.value("path", ""))) {
        reply(Outcome::failure(*problem));
        return;
      }
    }
    if (op == "open_url") {
      json cleaned = operation;
      cleaned["url"] = Capability::with_mail_fields_only(operation.value("url", ""));
      platform_.open(cleaned, std::move(reply));
      return;
    }
    platform_.open(operation, std::move(reply));
  }

 private:
  Platform& platform_;
};

}  // namespace

std::unique_ptr<Bridge> make_opener_bridge(Platform& platform) {
  return std::make_unique<OpenerBridge>(platform);
}

}  // namespace kir
