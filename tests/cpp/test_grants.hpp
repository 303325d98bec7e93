// Grants for the tests that are not about them, which write in temporary folders of their own:
// the folder stands for one the user picked. The tests of the grants themselves are in
// grants_test.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/grants.hpp"

namespace kir::testing {

// `folder` granted, with the list of grants kept in it.
inline std::unique_ptr<Grants> grants_of(const std::filesystem::path& folder) {
  return std::make_unique<Grants>(std::vector<std::string>{folder.string()},
                                  (folder / Grants::kFileName).string());
}

// The system's temporary folder granted (where every command test makes its own folders), and the
// shared-memory one (a second file system for the tests of moves across two).
inline const Grants* temporary_folder_grants() {
  static const Grants grants({std::filesystem::temp_directory_path().string(), "/dev/shm"},
                             std::string());
  return &grants;
}

}  // namespace kir::testing
