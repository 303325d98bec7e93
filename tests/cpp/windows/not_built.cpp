// Stand-ins for the parts that the Windows test program cannot link: their libraries have no
// Windows build on this machine (libcurl for the HTTP bridge, the mail command and the URL parser,
// libzip for the ZIP commands; TagLib's tag reader is a program of its own, which the folder scan
// starts, and is not needed to link). The parts themselves are compiled for Windows by the same
// build (kir_windows_check); these only let the command table and the host link, and answer every
// call with a failure that says so, so that no test can pass through them by mistake.
#include <memory>

#include "bridges/bridges.hpp"
#include "commands/commands.hpp"
#include "commands/mail.hpp"
#include "ipc/url.hpp"

namespace kir {
namespace {

const char* const kNotBuilt = "no está en el programa de pruebas de Windows";

class NotBuiltBridge : public Bridge {
 public:
  void handle(const json&, Reply reply) override { reply(Outcome::failure(kNotBuilt)); }
};

}  // namespace

std::unique_ptr<Bridge> make_http_bridge(const Settings&) {
  return std::make_unique<NotBuiltBridge>();
}

// No URL is one: every check that parses one refuses it.
std::optional<ParsedUrl> parse_url(const std::string&) {
  return std::nullopt;
}
std::optional<std::string> url_scheme(const std::string&) {
  return std::nullopt;
}
bool is_loopback_host(const std::string&) {
  return false;
}

namespace commands {

Outcome enviar_musica_mail(const EnviarMusicaArgs&, const MailSettings&) {
  return Outcome::failure(kNotBuilt);
}

Outcome zip_files(const std::vector<ZipEntry>&, const std::string&) {
  return Outcome::failure(kNotBuilt);
}

Outcome unzip_file(const std::string&, const std::string&, const Grants&) {
  return Outcome::failure(kNotBuilt);
}

}  // namespace commands
}  // namespace kir
