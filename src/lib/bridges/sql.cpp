#include "bridges/bridges.hpp"

namespace kir {
namespace {

class Unfinished final : public Bridge {
 public:
  void handle(const json&, Reply reply) override {
    reply(Outcome::failure("bridge not built yet"));
  }
};

}  // namespace

std::unique_ptr<Bridge> make_sql_bridge(const Settings&) { return std::make_unique<Unfinished>(); }

}  // namespace kir
