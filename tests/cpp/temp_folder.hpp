// A new, empty folder of the system's temporary folder for one test, its name made unique.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <stdlib.h>
#endif

namespace kir::testing {

inline std::filesystem::path new_temp_folder(const std::string& prefix) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
#ifndef _WIN32
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
#else
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / (prefix + "-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) return candidate;
  }
  throw std::runtime_error("no temporary folder");
#endif
}

}  // namespace kir::testing
