#pragma once
// One definition per command. A family defines each of its top-level
// commands once, as a CommandRecord: its name and about text, whether it
// calls the server, how its arguments are added to the grammar and read
// back, and the handler they go to. The root grammar lists the records in
// the order of the command line; the parser, the help, the registry and
// the dispatcher all read them from there. For example:
//
//   // fleet/hosts.cpp
//   CommandSpec augment_hosts_args(CommandSpec command);   // adds --selector ...
//   HostsArgs hosts_args_from_matches(Matches& matches);  // reads them back
//   int run_hosts(HostsArgs args, CommandContext& ctx);    // the handler
//
//   const CommandRecord kHostsCommand = command_record<augment_hosts_args, hosts_args_from_matches, run_hosts>(
//       "hosts", "Hosts with their labels ...", Server::Called);
//
// `command_record` joins the reader and the handler: a handler that does not
// take what the reader gives does not compile.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"
#include "commands/framework/context.h"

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
  // Adds the command's arguments and subcommands.
  CommandSpec (*augment)(CommandSpec) = nullptr;
  // Reads the arguments and binds them to the handler; none for the
  // commands that the program's main runs itself.
  BoundCommand (*bind)(Matches&) = nullptr;
  // Never offered by an assistant, with all its subcommands, whatever
  // their effect: the client's own credentials, contexts and catalog.
  bool kept_from_assistant = false;
};

// Reads the arguments with `Read` and binds them to `Run`, which takes them
// by value with the context, or takes the context alone when `Read` gives
// nothing (std::monostate).
template <auto Read, auto Run>
BoundCommand bind_arguments(Matches& matches) {
  using Args = std::decay_t<std::invoke_result_t<decltype(Read), Matches&>>;
  if constexpr (std::is_same_v<Args, std::monostate>) {
    static_assert(std::is_invocable_r_v<int, decltype(Run), CommandContext&>,
                  "a command without arguments has a handler that takes the context alone");
    Read(matches);
    return [](CommandContext& ctx) { return Run(ctx); };
  } else {
    static_assert(std::is_invocable_r_v<int, decltype(Run), Args, CommandContext&>,
                  "the handler takes what the reader gives, then the context");
    return [args = Read(matches)](CommandContext& ctx) mutable { return Run(std::move(args), ctx); };
  }
}

// Binds what `matches` (the record's own matches) holds to the handler: the
// record's reader, or that of the row the line reached (command_row.h).
BoundCommand bind_record(const CommandRecord& record, Matches& matches);

template <auto Augment, auto Read, auto Run>
constexpr CommandRecord command_record(std::string_view name, std::string_view about, Server server,
                                       Shape shape = Shape::Leaf) {
  return CommandRecord{name, about, server, shape, Augment, &bind_arguments<Read, Run>};
}

// The command's own grammar, as the root grammar adds it: its name, its
// shape, its arguments and subcommands, its about text.
inline CommandSpec command_spec_of(const CommandRecord& record) {
  CommandSpec command;
  command.name = std::string(record.name);
  if (record.shape == Shape::Group) command.group();
  if (record.augment) command = record.augment(std::move(command));
  command.about = std::string(record.about);
  return command;
}

// Readers and augmenters for a command that takes no arguments.
inline CommandSpec no_arguments(CommandSpec command) { return command; }
inline std::monostate read_nothing(Matches&) { return {}; }

}  // namespace qm::commands
