#pragma once
// `quillctl agent enroll AGENT`: enrolls an agent of this machine (telegraf,
// vector or helper) with the server's agent listener, using an enrollment
// token, and leaves what the agent needs to start (enroll_files.h).
//
// The one command that talks to the agent listener (/agent/v1/{AGENT}/…)
// instead of the management API: the enrollment token is the bearer, a
// client certificate may be presented, and the context's API token is never
// sent. With --reuse an existing --out file is kept while the listener
// still accepts the token written in it:
//
//   GET  /agent/v1/{telegraf|vector}/config   authorization: Bearer {token of the file}
//   POST /agent/v1/{AGENT}/enroll             authorization: Bearer {--token}
//        {"arch":…,"hostname":…,"os":…, and per agent "tls_cert"/"tls_key", "ca_file" or "version"}
#include <optional>
#include <string>
#include <string_view>

#include "commands/fleet/enroll_args.h"
#include "commands/framework/arg_spec.h"

namespace qm::commands {

// The row of `agent enroll`: AGENT, --token, --cert, --key, --out, --reuse,
// --root, --ca-file, --hostname, --agent-url, in this order.
CommandSpec agent_enroll_row();

// The token written in an earlier enrollment's file, or nothing. Telegraf:
// the first line that begins "TELEGRAF_CONTROLLER_TOKEN=", the rest trimmed
// of white space. Vector: the first line that, trimmed, begins
// `Authorization = "Bearer `, the rest without its trailing double quotes.
// An empty token counts as none.
std::optional<std::string> enrolled_token(EnrollAgent agent, std::string_view file_text);

}  // namespace qm::commands
