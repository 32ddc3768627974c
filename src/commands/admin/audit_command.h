#pragma once
// `quillctl audit`: the tenant's audit trail and the sinks that export it.
//
//   audit events [--object KIND/ID] [--actor A] [--since T] [--action X]
//                           GET    /api/v1/audit/events?object_kind=…&object_id=…&actor_id=…&since=…&action=…
//                                  (every page; the filters given, in this order, form-encoded)
//   audit sink list         GET    /api/v1/audit/sinks (one page)
//   audit sink create FILE  POST   /api/v1/audit/sinks, the file's JSON    "created audit sink {id}"
//   audit sink update ID FILE PATCH /api/v1/audit/sinks/{ID}, the file's JSON "updated audit sink {ID}"
//   audit sink delete ID    DELETE /api/v1/audit/sinks/{ID}                "deleted audit sink {ID}"
//
// "--object is KIND/ID" (a usage error) for an --object without "/". Sink
// files are read whole before anything is sent; their JSON goes out
// unchecked. Each subcommand's record below is filled by its row
// (audit_command.cpp).
#include <optional>
#include <string>

#include "commands/framework/command_record.h"

namespace qm::commands {

namespace audit {
struct Events {
  std::optional<std::string> object;
  std::optional<std::string> actor;
  std::optional<std::string> since;
  std::optional<std::string> action;
};
struct SinkList {};
struct SinkCreate {
  std::string file;
};
struct SinkUpdate {
  std::string id;
  std::string file;
};
struct SinkDelete {
  std::string id;
};
}  // namespace audit

// The events path with its filters (before the paging query).
std::string audit_events_path(const audit::Events& events);

extern const CommandRecord kAuditCommand;

}  // namespace qm::commands
