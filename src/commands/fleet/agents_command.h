#pragma once
// `quillctl agents` (the agent instances of the fleet, filtered and ordered
// by the server) and `quillctl agents summary` (agent counts by group).
//
//   quillctl agents --kind telegraf,vector --health degraded,failed
//     GET /api/v1/agents?kind=telegraf%2Cvector&health=degraded%2Cfailed&limit=1000 (and the pages after it)
//   quillctl agents summary --by health,sync --kind telegraf
//     GET /api/v1/agents/summary?group_by=health%2Csync&kind=telegraf
//
// The listing's options and the subcommand exclude each other: "agents
// --kind vector summary" is a parse error.
#include <optional>
#include <string>
#include <vector>

#include "commands/framework/command_record.h"
#include "core/agent_kind.h"

namespace qm::commands {

struct AgentFilter {
  std::optional<std::string> selector;  // short form; checked here, sent as typed
  std::vector<core::AgentKind> kind;    // in the order typed, repeats kept
  std::optional<std::string> health;    // passed through
  std::optional<std::string> sync;
  std::optional<std::string> version;
};

namespace agents {
struct Summary {
  std::vector<std::string> by;  // at least one
  std::optional<std::string> selector;
  std::optional<core::AgentKind> kind;
};
}  // namespace agents

struct AgentsArgs {
  AgentFilter filter;
  std::optional<std::string> sort;
};

extern const CommandRecord kAgentsCommand;

}  // namespace qm::commands
