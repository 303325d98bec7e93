#include "bridges/bridges.hpp"

namespace kir {
namespace {

// Dialogs are the platform's: the bridge only hands the operation on.
class DialogBridge final : public Bridge {
 public:
  explicit DialogBridge(Platform& platform) : platform_(platform) {}
  void handle(const json& operation, Reply reply) override {
    platform_.show_dialog(operation, std::move(reply));
  }

 private:
  Platform& platform_;
};

}  // namespace

std::unique_ptr<Bridge> make_dialog_bridge(Platform& platform) {
  return std::make_unique<DialogBridge>(platform);
}

}  // namespace kir
