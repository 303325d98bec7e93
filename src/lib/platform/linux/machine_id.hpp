// This computer's identity on Linux, read from the given machine-id files (core/folders.hpp uses
// /etc/machine-id, then /var/lib/dbus/machine-id); apart so that tests can give their own files.
#pragma once

#include <string>
#include <vector>

namespace kir::linux_machine {

// The identity from the first of `id_files` that holds a machine id (32 hexadecimal digits, blanks
// around it allowed); "" when none does.
std::string identity_from(const std::vector<std::string>& id_files, const std::string& identifier);

}  // namespace kir::linux_machine
