// The system's secret store (the Secret Service on the session bus, through libsecret), used for
// the login token. Every secret is one password item of the program's schema, found by its key.
#pragma once

#include <optional>
#include <string>

#include "core/outcome.hpp"

namespace kir::commands {

// The answers of the secret commands: the secret's text (or null when there is none), or null
// after storing or deleting; a failure when no secret store can be reached.
struct SecretResult {
  bool ok = true;
  std::optional<std::string> value;
  std::string error;
};

SecretResult secret_lookup(const std::string& key);
SecretResult secret_store(const std::string& key, const std::string& value);
SecretResult secret_clear(const std::string& key);

// The failure text when the store cannot be used: "almacén de secretos no disponible: ...".
std::string secret_unavailable(const std::string& reason);

}  // namespace kir::commands
