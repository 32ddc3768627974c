#pragma once
// The root of the command line: the program's settings, the global options,
// the top-level commands and the argument sets that the frame owns.
#include <any>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/arg_parser.h"
#include "commands/arg_spec.h"
#include "commands/output/value_lists.h"

namespace qm::commands {

inline constexpr std::string_view kGrammarVersion = "1.0.0-rc.4";
inline constexpr std::string_view kRootAbout = "Command-line client of the Quillmesh management API";

struct Global {
  OutputFormat output = OutputFormat::Table;
  bool no_wait = false;
  std::optional<std::string> context;
};

// The one top-level command of a run: its name and the record it takes
// (empty for commands that take none).
struct Commands {
  std::string name;
  std::any args;
};

struct Cli {
  Global global;
  Commands command;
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

struct CommandsArgs {
  bool json = false;
  bool assistant = false;
};

struct ValidateArgs {
  std::vector<std::string> paths;
};

CommandSpec build_cli_command();
CommandSpec augment_cli(CommandSpec command);
Cli parse_cli_matches(const Matches& matches);

CommandSpec augment_global(CommandSpec command);
Global global_from_matches(Matches& matches);
CommandSpec augment_commands(CommandSpec command);
Commands commands_from_matches(Matches& matches);

CommandSpec augment_login_args(CommandSpec command);
LoginArgs login_args_from_matches(Matches& matches);
CommandSpec augment_context_command(CommandSpec command);
ContextCommand context_command_from_matches(Matches& matches);
CommandSpec augment_commands_args(CommandSpec command);
CommandsArgs commands_args_from_matches(Matches& matches);
CommandSpec augment_validate_args(CommandSpec command);

// The default of --output, rendered once per process from OutputFormat.
const std::string& output_format_default();

// The whole parse of a run: the tree with `version_text` as its version,
// the arguments (program name left out) matched and read. Throws
// CliParseError.
Cli parse_cli(const std::vector<std::string>& args, std::string_view version_text);

}  // namespace qm::commands
