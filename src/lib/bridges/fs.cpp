// The file-system bridge. Its operations (bridges/fs_ops.hpp) run one at a time on a queue of
// their own, in the order the page sent them, so that a write followed by a read sees the new
// bytes and a large read never holds the caller's thread.
#include <memory>
#include <mutex>

#include "bridges/bridges.hpp"
#include "bridges/fs_ops.hpp"
#include "core/queues.hpp"

namespace kir {
namespace {

class FsBridge final : public Bridge {
 public:
  FsBridge(const Settings& settings, const Grants& grants)
      : settings_(settings), grants_(grants), queue_(std::make_unique<TaskQueue>(1)) {}
  ~FsBridge() override { shutdown(); }

  void handle(const json& operation, Reply reply) override {
    std::lock_guard lock(queue_mutex_);
    if (!queue_) {
      reply(Outcome::failure("el sistema de archivos ya está cerrado"));
      return;
    }
    queue_->post_answer([this, operation] { return fs_bridge::run(operation, settings_, grants_); },
                        std::move(reply));
  }

  void shutdown() override {
    std::lock_guard lock(queue_mutex_);
    queue_.reset();  // finishes what was already asked
  }

 private:
  const Settings settings_;
  const Grants& grants_;
  std::mutex queue_mutex_;
  std::unique_ptr<TaskQueue> queue_;  // last: stops before the settings go away
};

}  // namespace

std::unique_ptr<Bridge> make_fs_bridge(const Settings& settings, const Grants& grants) {
  return std::make_unique<FsBridge>(settings, grants);
}

}  // namespace kir
