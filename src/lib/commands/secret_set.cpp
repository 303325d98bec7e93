#include "commands/commands.hpp"
#include "commands/secret_store.hpp"

namespace kir::commands {

// Stores `value` under `key` in the system's secret store, replacing an earlier one.
Outcome secret_set(const std::string& key, const std::string& value) {
  if (key.empty()) return Outcome::failure("la clave del secreto está vacía");
  SecretResult result = secret_store(key, value);
  if (!result.ok) return Outcome::failure(result.error);
  return Outcome::success();
}

}  // namespace kir::commands
