#pragma once
// The table of top-level commands: for each, in the order of the command
// line, its name and about text, how its arguments are defined and read,
// and the dispatcher's arm that runs it. A command family adds its rows
// here and keeps the three routines in its own file.
#include <any>
#include <span>
#include <string_view>

#include "commands/arg_parser.h"
#include "commands/arg_spec.h"
#include "commands/context.h"

namespace qm::commands {

struct CommandRow {
  std::string_view name;
  std::string_view about;
  bool group = false;                          // needs a subcommand
  void (*define)(CommandSpec&) = nullptr;      // adds arguments or subcommands
  std::any (*read)(Matches&) = nullptr;        // builds the record; none for no record
  int (*run)(std::any args, CommandContext&) = nullptr;  // none: not dispatched
};

std::span<const CommandRow> command_rows();

}  // namespace qm::commands
