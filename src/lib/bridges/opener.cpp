// The opener bridge: hands a path or an address to the system's handler. The capability check
// has already allowed the operation (only the listed URL schemes reach open_url).
#include "bridges/bridges.hpp"

namespace kir {
namespace {

class OpenerBridge final : public Bridge {
 public:
  explicit OpenerBridge(Platform& platform) : platform_(platform) {}
  void handle(const json& operation, Reply reply) override {
    const std::string op = text_member(operation, "op");
    auto done = [reply](PlatformAnswer<bool> a) {
      reply(a.error ? Outcome::failure(*a.error) : Outcome::success());
    };
    if (op == "open_url") return platform_.open_url(text_member(operation, "url"), done);
    if (op == "open_path") return platform_.open_path(text_member(operation, "path"), done);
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
