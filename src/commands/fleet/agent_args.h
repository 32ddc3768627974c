#pragma once
// The arguments of `quillctl agent`: one record per subcommand, filled by
// the subcommand's row, and the host and agent kind that most of them
// share.
//
//   quillctl agent show HOST [--kind KIND]
//   quillctl agent config HOST [--kind KIND] [--desired | --served | --applied]
//   quillctl agent pipeline HOST [--kind KIND] [--which WHICH] [--measure MEASURE] [--minutes MINUTES]
//   quillctl agent approve HOST [--kind KIND] [LABELS]...
//   quillctl agent diagnostics download HOST ACTION [--out OUT]
//
// The rows of `agent` are in agent_command.cpp, those of `agent
// diagnostics` in diagnostics_command.cpp, that of `agent enroll` in
// enroll_command.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/framework/command_row.h"
#include "core/agent_kind.h"

namespace qm::commands {

// One agent instance: a host and, where it runs several, which kind.
struct AgentRef {
  std::string host;
  std::optional<core::AgentKind> kind;
};

namespace agent {
struct Show {
  AgentRef agent;
};
// At most one of the three is set; none means the desired configuration.
struct Config {
  AgentRef agent;
  bool desired = false;
  bool served = false;
  bool applied = false;
};
struct Pipeline {
  AgentRef agent;
  std::string which = "applied";     // applied, served, desired
  std::string measure = "received";  // received, sent, discarded, errors, buffer_events, buffer_bytes, utilization
  std::uint32_t minutes = 15;        // 5 to 60
};
struct Logs {
  AgentRef agent;
  std::optional<std::string> level;
};
struct Events {
  AgentRef agent;
};
struct Approve {
  AgentRef agent;
  std::vector<std::string> labels;  // KEY=VALUE, checked by the handler
};
struct Quarantine {
  AgentRef agent;
  std::string reason;
};
struct Release {
  AgentRef agent;
};
struct Action {
  AgentRef agent;
  std::string action;
  std::vector<std::string> data;  // KEY=VALUE, checked by the handler
};
struct RevokeCredential {
  AgentRef agent;
};
struct Forget {
  AgentRef agent;
};
}  // namespace agent

// The diagnostics commands act on the host's Elastic Agent: no --kind.
namespace diagnostics {
struct Request {
  std::string host;
  bool cpu = false;
};
struct List {
  std::string host;
};
struct Download {
  std::string host;
  std::string action;
  std::optional<std::string> out;
};
}  // namespace diagnostics

// HOST, then --kind (one of kAgentKindNames).
ArgList<AgentRef> agent_ref_args();

// The agent kind of a value from kAgentKindNames. The parser takes no other
// value; any other is refused as the parser refuses a value, with the
// reason "not an agent kind".
core::AgentKind agent_kind_value(const std::string& text, ArgValues& values);

}  // namespace qm::commands
