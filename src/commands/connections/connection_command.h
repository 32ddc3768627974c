#pragma once
// `quillctl connection`: the server's connections to outside systems that
// write labels on hosts, their runs, and the Grafana Cloud flows of a
// linked stack (cloud_flows.h).
//
// Each subcommand sends its requests one after another and prints the reply
// through its view; with --output json the reply goes out unchanged. Exit
// status 0, except for `run` (3 when its operation failed or the newest run
// is held) and `cloud-check` (3 unless the reply's status is "accepted").
// Texts printed in table mode:
//   create    "created connection {name of the reply}"
//   update    "updated connection {name of the reply}"
//   delete    "deleted connection {CONNECTION as typed}"   (JSON: {"ok": true})
//   discard   "discarded run {RUN as typed}"
//   run --no-wait   the operation's id alone
#include <string>
#include <string_view>

#include "commands/connections/connection_args.h"
#include "commands/framework/command_record.h"
#include "commands/framework/context.h"

namespace qm::commands {

// "/api/v1/connections/" and the name as one encoded path segment. A name
// that would address another endpoint ("", ".", "..") is a usage error.
std::string connection_path(std::string_view name);

extern const CommandRecord kConnectionCommand;

}  // namespace qm::commands
