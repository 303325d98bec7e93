#include "commands/commands.hpp"
#include "commands/secret_store.hpp"

namespace kir::commands {

// The secret stored under `key` in the system's secret store, or null when there is none.
Outcome secret_get(const std::string& key) {
  if (key.empty()) return Outcome::failure("la clave del secreto está vacía");
  SecretResult result = secret_lookup(key);
  if (!result.ok) return Outcome::failure(result.error);
  if (!result.value) return Outcome::success(nullptr);
  return Outcome::success(*result.value);
}

}  // namespace kir::commands
