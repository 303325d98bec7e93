// The secret commands on the system's credential store (Wine keeps it in its registry).
#include <gtest/gtest.h>

#include <string>

#include "commands/table.hpp"
#include "core/json.hpp"

namespace {

using kir::json;

std::string run(const char* name, const json& args) {
  kir::Outcome outcome =
      kir::commands::run_command(*kir::commands::find_command(name), args, {}, nullptr);
  if (!outcome.ok) return "error: " + outcome.error;
  return outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json;
}

TEST(WindowsSecretStore, ASecretIsStoredReadReplacedAndDeleted) {
  const std::string key =
      "prueba-ñ-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  EXPECT_EQ(run("secret_get", {{"key", key}}), "null");
  EXPECT_EQ(run("secret_set", {{"key", key}, {"value", "token ñ 🎵"}}), "null");
  EXPECT_EQ(json::parse(run("secret_get", {{"key", key}})), "token ñ 🎵");
  EXPECT_EQ(run("secret_set", {{"key", key}, {"value", "otro"}}), "null");
  EXPECT_EQ(run("secret_get", {{"key", key}}), "\"otro\"");
  EXPECT_EQ(run("secret_delete", {{"key", key}}), "null");
  EXPECT_EQ(run("secret_get", {{"key", key}}), "null");
  EXPECT_EQ(run("secret_delete", {{"key", key}}), "null");  // nothing to delete is no failure
  // More than the system keeps for one credential: refused as the store being unavailable, so
  // that the program keeps the secret its other way.
  const std::string refused = run("secret_set", {{"key", key}, {"value", std::string(2561, 'x')}});
  EXPECT_EQ(refused.rfind("error: almacén de secretos no disponible: ", 0), 0u) << refused;
  EXPECT_EQ(run("secret_get", {{"key", key}}), "null");
}

}  // namespace
