#pragma once
// The grammar of `quillctl agent`: thirteen subcommands, the nested
// `agent diagnostics request|list|download`, and the values the parse
// result is turned into.
//
//   quillctl agent show HOST [--kind KIND]
//   quillctl agent config HOST [--kind KIND] [--desired | --served | --applied]
//   quillctl agent pipeline HOST [--kind KIND] [--which WHICH] [--measure MEASURE] [--minutes MINUTES]
//   quillctl agent approve HOST [--kind KIND] [LABELS]...
//   quillctl agent diagnostics download HOST ACTION [--out OUT]
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/fleet/enroll_args.h"
#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"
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
using DiagnosticsCommand = std::variant<diagnostics::Request, diagnostics::List, diagnostics::Download>;

// In the order of the subcommands: show, config, pipeline, logs, events,
// approve, quarantine, release, action, diagnostics, revoke-credential,
// forget, enroll.
using AgentCommand = std::variant<agent::Show, agent::Config, agent::Pipeline, agent::Logs, agent::Events,
                                  agent::Approve, agent::Quarantine, agent::Release, agent::Action, DiagnosticsCommand,
                                  agent::RevokeCredential, agent::Forget, EnrollArgs>;

// HOST, then --kind.
CommandSpec augment_agent_ref(CommandSpec command);
AgentRef agent_ref_from_matches(Matches& matches);
CommandSpec augment_agent_command(CommandSpec command);
AgentCommand agent_command_from_matches(Matches& matches);
CommandSpec augment_diagnostics_command(CommandSpec command);
DiagnosticsCommand diagnostics_command_from_matches(Matches& matches);

}  // namespace qm::commands
