#include "commands/commands.hpp"
#include "commands/secret_store.hpp"

namespace kir::commands {

// Removes the secret stored under `key`; removing one that is not there succeeds.
Outcome secret_delete(const std::string& key) {
  if (key.empty()) return Outcome::failure("la clave del secreto está vacía");
  SecretResult result = secret_clear(key);
  if (!result.ok) return Outcome::failure(result.error);
  return Outcome::success();
}

}  // namespace kir::commands
