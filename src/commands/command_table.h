#pragma once
// The table of top-level commands: for each, in the order of the command
// line, its name and about text, how its arguments are defined and read,
// and the dispatcher's arm that runs it. A command family adds its rows
// here and keeps the three routines in its own file, for example:
//
//   // hosts.cpp
//   void define_hosts(CommandSpec& c) { c.add(ArgSpec::option("selector", ...)); }
//   std::any read_hosts(Matches& m) { return HostsArgs{m.take_one("selector")}; }
//   int run_hosts(std::any args, CommandContext& ctx) {
//     auto hosts = std::any_cast<HostsArgs>(std::move(args)); ...
//   }
//   // command_table.cpp, in the row's place
//   CommandRow{"hosts", "Hosts with their labels; ...", false, define_hosts, read_hosts, run_hosts},
//
// The table is listed in one place (not registered from static objects)
// because a family file that nothing refers to would be left out of the
// program by the linker.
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
