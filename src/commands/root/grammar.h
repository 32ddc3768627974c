#pragma once
// The root of the command line: the program's settings, the global options,
// the top-level commands and the two commands that the program's main runs
// itself (`login` and `context`).
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"
#include "commands/framework/command_record.h"
#include "commands/framework/value_lists.h"
#include "platform/environment.h"

namespace qm::commands {

inline constexpr std::string_view kGrammarVersion = "1.0.0-rc.4";
inline constexpr std::string_view kRootAbout = "Command-line client of the Quillmesh management API";

struct Global {
  OutputFormat output = OutputFormat::Table;
  bool no_wait = false;
  std::optional<std::string> context;
};

struct LoginArgs {
  std::string server;
  std::optional<std::string> name;
  std::optional<std::string> ca_cert;
};

struct ContextList {};
struct ContextUse {
  std::string name;
};
using ContextCommand = std::variant<ContextList, ContextUse>;

// Every other command: its record, and its arguments bound to its handler.
struct DispatchedCommand {
  const CommandRecord* record = nullptr;
  BoundCommand run;
};

// The one top-level command of a run.
struct Commands {
  std::string name;
  std::variant<LoginArgs, ContextCommand, DispatchedCommand> command;
};

struct Cli {
  Global global;
  Commands command;
};

// The records of the two commands that the program's main runs itself.
extern const CommandRecord kLoginCommand;
extern const CommandRecord kContextCommand;

// The whole tree: every command with all its rows.
CommandSpec build_cli_command();
CommandSpec augment_cli(CommandSpec command);
// The tree that the command line `args` needs, the one parse_cli reads: the
// top-level commands that a word of `args` names are whole, every other one
// has only its name, about text and shape. Building every row of every
// command is a large part of a run's start; the root's help, usage, errors
// and suggestions read no more of a command than that, and the parser
// enters a command only through a word that is its name (the command
// itself, or one after `help`), so a line parses against this tree exactly
// as against the whole one.
CommandSpec build_cli_command_for(const std::vector<std::string>& args);
Cli parse_cli_matches(const Matches& matches);

CommandSpec augment_global(CommandSpec command);
Global global_from_matches(Matches& matches);
CommandSpec augment_commands(CommandSpec command);
Commands commands_from_matches(Matches& matches);

CommandSpec augment_login_args(CommandSpec command);
LoginArgs login_args_from_matches(Matches& matches);
CommandSpec augment_context_command(CommandSpec command);
ContextCommand context_command_from_matches(Matches& matches);

// The default of --output, rendered once per process from OutputFormat.
const std::string& output_format_default();

// The whole parse of a run: the tree of build_cli_command_for(args) with
// `version_text` as its version and the environment fallbacks of its
// arguments read from `env`, the arguments (program name left out) matched
// and read. Throws CliParseError.
Cli parse_cli(const std::vector<std::string>& args, std::string_view version_text, const platform::Environment& env);

}  // namespace qm::commands
