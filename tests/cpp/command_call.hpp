// Calls a named command through the command table, as the page does, for the command tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/table.hpp"
#include "core/json.hpp"
#include "temp_folder.hpp"
#include "test_grants.hpp"

namespace kir::testing {

inline Outcome call_command(const char* name, const json& args) {
  const commands::Command* command = commands::find_command(name);
  if (command == nullptr) return Outcome::failure(std::string("no such command ") + name);
  return commands::run_command(*command, args, {}, temporary_folder_grants());
}

// The answer as the page sees it: the JSON value, or throws with the error text.
inline json answer_value(const Outcome& outcome) {
  if (!outcome.ok) throw std::runtime_error("error: " + outcome.error);
  return json::parse(outcome.raw_json.empty() ? outcome.value.dump() : outcome.raw_json);
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A fresh temporary folder, removed with its contents when the object goes.
class TempFolder {
 public:
  TempFolder() : path_(new_temp_folder("kir-readers")) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kir::testing
