// The SQL bridge on real SQLite files in a temporary folder of its own, for the SQL bridge's
// tests: requests posted as the page posts them and their answers waited for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "bridges/bridges.hpp"
#include "temp_folder.hpp"
#include "test_grants.hpp"

namespace kir::testing {

// What a request answered, as one comparable text: the JSON on success, "error: ..." otherwise.
inline std::string text_of(const Outcome& outcome) {
  if (!outcome.ok) return "error: " + outcome.error;
  return outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json;
}

class SqlBridgeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = new_temp_folder("kir-sql");
    Settings settings;
    settings.app_data_dir = dir_.string();
    grants_ = grants_of(dir_);
    bridge_ = make_sql_bridge(settings, *grants_);
  }
  void TearDown() override {
    if (bridge_) bridge_->shutdown();
    bridge_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The connection string of a file in the temporary folder.
  std::string db(const std::string& name) const { return "sqlite:" + (dir_ / name).string(); }

  std::future<Outcome> post(json operation) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    bridge_->handle(operation, [promise](Outcome o) { promise->set_value(std::move(o)); });
    return future;
  }
  static Outcome wait(std::future<Outcome>& future) {
    using namespace std::chrono_literals;
    if (future.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "the bridge did not answer";
      return Outcome::failure("no answer");
    }
    return future.get();
  }
  Outcome call(json operation) {
    auto future = post(std::move(operation));
    return wait(future);
  }

  std::filesystem::path dir_;
  std::unique_ptr<Grants> grants_;  // before the bridge, which holds it
  std::unique_ptr<Bridge> bridge_;
};

}  // namespace kir::testing
