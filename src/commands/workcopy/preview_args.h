#pragma once
// The arguments of the commands that ask the server what a working copy
// would give: `validate`, `render`, `explain` and `impact`.
#include <optional>
#include <string>
#include <vector>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"
#include "core/agent_kind.h"

namespace qm::commands {

struct ValidateArgs {
  std::vector<std::string> paths;
};

struct RenderArgs {
  std::string host;
  std::optional<core::AgentKind> kind;
  std::optional<std::string> version;
  bool base = false;
};

struct ExplainArgs {
  std::string host;
  std::string key;
  std::optional<core::AgentKind> kind;
  bool base = false;
};

struct ImpactArgs {
  std::vector<std::string> by;  // every --by value split at ","
};

CommandSpec augment_validate_args(CommandSpec command);
ValidateArgs validate_args_from_matches(Matches& matches);
CommandSpec augment_render_args(CommandSpec command);
RenderArgs render_args_from_matches(Matches& matches);
CommandSpec augment_explain_args(CommandSpec command);
ExplainArgs explain_args_from_matches(Matches& matches);
CommandSpec augment_impact_args(CommandSpec command);
ImpactArgs impact_args_from_matches(Matches& matches);

}  // namespace qm::commands
