#pragma once
// The arguments of the working-copy commands: `spec pull` and `spec rules`,
// `diff`, `log` and `restore` (`status` and `rebase` take none).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"

namespace qm::commands {

struct PullArgs {
  std::optional<std::string> dir;        // default: the current directory
  std::optional<std::int64_t> revision;  // default: the latest
};
struct SpecRules {};
using SpecCommands = std::variant<PullArgs, SpecRules>;

struct DiffArgs {
  std::vector<std::string> paths;
  bool stat = false;
};

struct LogArgs {
  std::optional<std::string> path;
  std::int64_t limit = 20;
};

struct RestoreArgs {
  std::int64_t revision = 0;
  std::vector<std::string> paths;  // at least one
};

CommandSpec augment_spec_commands(CommandSpec command);
CommandSpec augment_pull_args(CommandSpec command);
SpecCommands spec_commands_from_matches(Matches& matches);
CommandSpec augment_diff_args(CommandSpec command);
DiffArgs diff_args_from_matches(Matches& matches);
CommandSpec augment_log_args(CommandSpec command);
LogArgs log_args_from_matches(Matches& matches);
CommandSpec augment_restore_args(CommandSpec command);
RestoreArgs restore_args_from_matches(Matches& matches);

}  // namespace qm::commands
