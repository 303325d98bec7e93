// The operations of the file-system bridge, each a plain function of its request. Paths must be
// absolute; failures of the system answer its own text, "No such file or directory (os error 2)".
// Reads go anywhere; writes, copies' targets, renames and removes only where `grants` allows.
#pragma once

#include "core/grants.hpp"
#include "core/json.hpp"
#include "core/outcome.hpp"
#include "core/settings.hpp"

namespace kir::fs_bridge {

// Runs one request {op, ...fields} and answers its value or its error text.
Outcome run(const json& operation, const Settings& settings, const Grants& grants);

}  // namespace kir::fs_bridge
