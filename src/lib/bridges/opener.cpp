// The opener bridge: hands a path or an address to the system's handler. The capability check
// has already allowed the operation (absolute paths; mailto:, tel:, http: and https: addresses).
// What the system would run rather than show is refused here: a file with an execute bit, a
// launcher (".desktop") and a script, by its name, its first bytes or the name of the file a link
// points to. Folders and documents open. A mailto: address keeps only its to, cc, subject and body.
#include <array>
#include <cctype>

#include "bridges/bridges.hpp"
#include "core/files.hpp"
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
  const size_t cut = path.find_last_of("/\\");
  const std::string name = lower(cut == std::string::npos ? path : path.substr(cut + 1));
  for (const char* extension : kExtensions) {
    const std::string ext(extension);
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
      return true;
    }
  }
  return false;
}

bool starts_with_interpreter_line(const std::string& path) {
  auto head = files::read_head(path, 2);
  return head.ok() && *head.value == "#!";
}

// Nothing when `path` may be opened; otherwise the refusal. A path that does not exist is left to
// the system, which answers its own error.
std::optional<std::string> open_path_problem(const std::string& path) {
  const std::string refused = "opener.open_path no abre programas ni guiones: " + path;
  if (runnable_name(path)) return refused;
  auto info = files::stat(path);
  if (!info.ok()) return std::nullopt;
  if (info.value->is_directory) return std::nullopt;
  if (!info.value->is_file) return "opener.open_path solo abre archivos y carpetas: " + path;
  if (info.value->executable) return refused;
  if (auto real = files::real_path(path); real.ok() && runnable_name(*real.value)) return refused;
  if (starts_with_interpreter_line(path)) return refused;
  return std::nullopt;
}

class OpenerBridge final : public Bridge {
 public:
  explicit OpenerBridge(Platform& platform) : platform_(platform) {}
  void handle(const json& operation, Reply reply) override {
    const std::string op = text_member(operation, "op");
    auto done = [reply](PlatformAnswer<bool> a) {
      reply(a.error ? Outcome::failure(*a.error) : Outcome::success());
    };
    if (op == "open_url") {
      return platform_.open_url(Capability::with_mail_fields_only(text_member(operation, "url")),
                                done);
    }
    if (op == "open_path") {
      const std::string path = text_member(operation, "path");
      if (auto problem = open_path_problem(path)) return reply(Outcome::failure(*problem));
      return platform_.open_path(path, done);
    }
    if (op == "reveal") return platform_.reveal(text_member(operation, "path"), done);
    reply(Outcome::failure("operación desconocida: " + op));
  }

 private:
  Platform& platform_;
};

}  // namespace

std::unique_ptr<Bridge> make_opener_bridge(Platform& platform) {
  return std::make_unique<OpenerBridge>(platform);
}

}  // namespace kir
