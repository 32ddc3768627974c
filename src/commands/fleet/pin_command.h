#pragma once
// `quillctl pin`: pins hold agents on one spec revision, either the agents
// of chosen kinds on the hosts a selector matches, or one agent of a host.
//
//   list                    GET    /api/v1/pins
//   create --revision N --reason R (--selector S --kind K… | --agent HOST [--kind K]) [--from T] [--until T]
//                           POST   /api/v1/pins {"agent_kinds"|"agent_id", "expires_at", "reason",
//                                                "revision", "selector", "starts_at"}
//   delete ID               DELETE /api/v1/pins/{ID}
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/framework/command_record.h"
#include "core/agent_kind.h"

namespace qm::commands {

namespace pin {
struct List {};
// `selector` and `agent` are never both given (the parser sees to it).
struct Create {
  std::int64_t revision = 0;
  std::optional<std::string> selector;
  std::vector<core::AgentKind> kind;  // one per --kind, in order, repeats kept
  std::optional<std::string> agent;   // a host name
  std::string reason;
  std::optional<std::string> from;   // RFC 3339, sent as typed
  std::optional<std::string> until;  // RFC 3339, sent as typed
};
struct Delete {
  std::string id;
};
}  // namespace pin

extern const CommandRecord kPinCommand;

}  // namespace qm::commands
