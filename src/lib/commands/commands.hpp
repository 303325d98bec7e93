// The named commands, one plain function each.
#pragma once

#include <string>

#include "core/outcome.hpp"

namespace kir::commands {

Outcome file_exists(const std::string& path);

}  // namespace kir::commands
