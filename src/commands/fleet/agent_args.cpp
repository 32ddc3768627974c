/*
 * Builds the HOST and --kind arguments shared by the agent subcommands, and turns a --kind text
 * into an agent kind, throwing the parser's invalid-value error for any text parse_agent_kind does
 * not know.
 */
#include "commands/fleet/agent_args.h"

#include "commands/framework/value_lists.h"

namespace qm::commands {

ArgList<AgentRef> agent_ref_args() {
  return {arg<&AgentRef::host>(ArgSpec::positional_arg("host", "HOST", "").require()),
          arg<&AgentRef::kind>(ArgSpec::option("kind", "kind", "KIND", "Agent kind (default: the host's only agent)")
                                   .value_list(kAgentKindNames),
                               agent_kind_value)};
}

core::AgentKind agent_kind_value(const std::string& text, ArgValues& values) {
  if (std::optional<core::AgentKind> kind = parse_agent_kind(text)) return *kind;
  throw values.invalid(text, "not an agent kind");
}

}  // namespace qm::commands
