#pragma once
// Following long-running server operations, and finding the one agent of a
// host that a command acts on.
#include <optional>
#include <string>
#include <string_view>

#include "commands/context.h"
#include "core/agent_kind.h"
#include "core/json.h"

namespace qm::commands {

// Polls the operation until its state is "succeeded" or "failed", printing a
// progress line on standard error whenever it changes. Returns the last reply.
core::Json wait_for_operation(CommandContext& ctx, const core::Json& first_reply);

// The one agent of the host (of the kind, when given).
core::Json resolve_host_agent(CommandContext& ctx, std::string_view host, std::optional<core::AgentKind> kind);

// "validation running: 43%" for a reply.
std::string operation_progress_line(const core::Json& reply);

}  // namespace qm::commands
