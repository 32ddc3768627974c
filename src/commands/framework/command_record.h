#pragma once
// One definition per command. A family defines each of its top-level
// commands once, as a CommandRecord: its name and about text, whether it
// calls the server, and the function that adds its rows: its arguments
// bound to its handler, or its subcommands (command_row.h). The root
// grammar lists the records in the order of the command line; the parser,
// the help, the registry and the dispatcher all read the rows from there.
// For example:
//
//   // fleet/host_commands.cpp
//   ArgList<HostsArgs> hosts_args();                    // --selector ..., each bound to its member
//   int run_hosts(HostsArgs args, CommandContext& ctx);  // the handler
//
//   constinit const CommandRecord kHostsCommand{"hosts", "Hosts with their labels ...", Server::Called,
//                                               Shape::Leaf, leaf<run_hosts, Effect::RemoteRead, hosts_args>};
//
// A handler that does not take what its arguments fill does not compile.
#include <string>
#include <string_view>
#include <utility>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"

namespace qm::commands {

// Whether a command calls the server API. One that does not never sets up
// the HTTP client.
enum class Server : bool { NotCalled = false, Called = true };

// Whether a command runs by itself or only through one of its subcommands.
enum class Shape : bool { Leaf = false, Group = true };

struct CommandRecord {
  std::string_view name;
  std::string_view about;
  Server server = Server::Called;
  Shape shape = Shape::Leaf;
  // Adds the command's rows: its arguments and handler, or its subcommands.
  CommandSpec (*augment)(CommandSpec) = nullptr;
  // Never offered by an assistant, with all its subcommands, whatever
  // their effect: the client's own credentials, contexts and catalog.
  bool kept_from_assistant = false;
};

// The command's own grammar, as the root grammar adds it: its name, its
// shape, its rows, its about text.
inline CommandSpec command_spec_of(const CommandRecord& record) {
  CommandSpec command;
  command.name = std::string(record.name);
  if (record.shape == Shape::Group) command.group();
  if (record.augment) command = record.augment(std::move(command));
  command.about = std::string(record.about);
  return command;
}

}  // namespace qm::commands
