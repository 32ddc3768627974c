#pragma once
// The preview commands: `validate`, `render`, `explain` and `impact` ask
// the server what the working copy's local changes would do, without
// submitting them. All four send the preview body (the base revision and
// the changes) with their own members set.
#include <optional>
#include <string>

#include "commands/framework/context.h"
#include "core/agent_kind.h"
#include "core/diagnostic.h"
#include "core/json.h"

namespace qm::commands {

// Outside a working copy: {}. Inside: {"base_revision": n, "changes":
// [FileChange...]}, the changes empty with the base flag (no working file
// is read then). Without the flag, a working copy whose rebase or pull is
// unfinished fails (refuse_unfinished_move).
core::Json overlay_request_body(CommandContext& ctx, bool base_only);

// The value read as a Diagnostic, or nothing when it does not read as one.
std::optional<core::Diagnostic> try_diagnostic_from_value(const core::Json& value);

// The "target" of render and explain, from GET /api/v1/hosts/{host}: the
// one agent of the kind as {"agent_id"}, else {"host", "agent_kind",
// "agent_version"}. Without --kind the host's agents must have exactly one
// kind: else the usage errors "host {host} has no agents; give --kind" and
// "host {host} has several agent kinds; give --kind".
core::Json pick_target_agent(CommandContext& ctx, const std::string& host, std::optional<core::AgentKind> kind,
                             const std::optional<std::string>& version);

}  // namespace qm::commands
