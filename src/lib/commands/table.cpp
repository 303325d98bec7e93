#include "commands/table.hpp"

#include "commands/commands.hpp"

namespace kir::commands {

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      {"file_exists", false, [](const Args& a) { return file_exists(a.text("path")); }},
  };
  return table;
}

const Command* find_command(std::string_view name) {
  for (const Command& command : command_table()) {
    if (command.name.size() == name.size() && command.name == name) return &command;
  }
  return nullptr;
}

Outcome run_command(const Command& command, const json& arguments) {
  try {
    Args args(command.name, arguments);
    return command.run(args);
  } catch (const ArgumentError& e) {
    return Outcome::failure(e.what());
  } catch (const std::exception& e) {
    return Outcome::failure(std::string(e.what()));
  } catch (...) {
    return Outcome::failure("el comando " + command.name + " falló sin mensaje");
  }
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace kir::commands
