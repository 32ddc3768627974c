#pragma once
// The arguments of the commands that ask the server what a working copy
// would give, one record each, filled by the command's row
// (preview_commands.cpp):
//
//   quillctl validate [PATHS]...
//   quillctl render HOST [--kind KIND] [--version VERSION] [--base]
//   quillctl explain HOST KEY [--kind KIND] [--base]
//   quillctl impact [--by BY]...            each BY split at ","
#include <optional>
#include <string>
#include <vector>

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

}  // namespace qm::commands
