#pragma once
// The command registry: every runnable command of the grammar with its
// effect class, about text, usage line and arguments. It is read from the
// same tree the parser uses, so it lists exactly the commands that exist,
// each with the effect its row declares (command_row.h).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/framework/arg_spec.h"

namespace qm::commands {

struct CommandArg {
  std::string name;                      // the grammar's identifier ("no_wait")
  std::optional<std::string> long_name;  // without dashes
  std::optional<char> short_name;
  bool positional = false;
  bool required = false;
  bool takes_value = false;
  bool multiple = false;
  std::vector<std::string> values;  // possible values, in order
  std::optional<std::string> default_value;
  std::string help;
  bool operator==(const CommandArg&) const = default;
};

struct CommandEntry {
  std::string name;  // "agent diagnostics request"
  Effect effect = Effect::LocalRead;
  std::string about;
  std::string usage;  // the usage line without "Usage: "
  std::vector<CommandArg> args;
  bool assistant = false;  // an assistant may offer it
};

// Every runnable command below `root`, in grammar order. Throws core::Error
// "command {} has no effect: its row declares none" for a runnable command
// whose row declares no effect (a defect of the build: every row is given
// one).
std::vector<CommandEntry> registry_entries_of(const CommandSpec& root);

// Appends (name, command) for every runnable command below `command`:
// leaves, and commands whose subcommand is optional; groups that need a
// subcommand are walked but not listed. Depth-first, pre-order.
void walk_command_tree(const std::string& prefix, const CommandSpec& command,
                       std::vector<std::pair<std::string, CommandSpec>>& out);
// The entry of one listed command; `root` renders its usage line.
CommandEntry build_command_entry(const CommandSpec& root, const std::string& name, const CommandSpec& command);
// The command's own arguments (global ones left out).
std::vector<CommandArg> command_args(const std::vector<ArgSpec>& args);
// The root's global arguments.
std::vector<CommandArg> global_command_args(const std::vector<ArgSpec>& args);
// One argument as the registry lists it; nothing for a hidden argument.
std::optional<CommandArg> command_arg_from(const ArgSpec& arg);

}  // namespace qm::commands
