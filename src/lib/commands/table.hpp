// The one handler of named commands: finds a command by its exact name, reads its arguments
// and turns its value or error text into the answer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.hpp"
#include "core/outcome.hpp"

namespace kir::commands {

struct Command {
  std::string name;
  // Runs on the worker pool instead of the command thread, several at a time.
  bool asynchronous = false;
  std::function<Outcome(const Args&)> run;
};

// The table of every named command, in a fixed order.
const std::vector<Command>& command_table();

// The command of that name (exact, case-sensitive), or null.
const Command* find_command(std::string_view name);

// Reads the arguments and runs the command; never throws. A failing argument answers its
// rejection text; a command that throws answers the exception's text. The commands change files
// only where `grants` allows (nowhere without it).
Outcome run_command(const Command& command, const json& arguments, const Settings& settings = {},
                    const Grants* grants = nullptr);

// The answer for a name that the table does not have.
std::string command_not_found(std::string_view name);

}  // namespace kir::commands
