#include "bridges/bridges.hpp"

namespace kir {
namespace {

// Opening is the platform's; the capability check has already allowed the operation.
class OpenerBridge final : public Bridge {
 public:
  explicit OpenerBridge(Platform& platform) : platform_(platform) {}
  void handle(const json& operation, Reply reply) override {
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
