#pragma once
// Following long-running server operations, and finding the one agent of a
// host that a command acts on.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/senders.h"
#include "core/agent_kind.h"
#include "core/json.h"

namespace qm::api {

// Receives each new progress line of an operation.
using ProgressSink = std::function<void(std::string_view line)>;

// Polls the operation every `interval` until its state is "succeeded" or
// "failed", handing a progress line to `progress` whenever it changes.
// Returns the last reply.
core::Json wait_for_operation(Client client, std::chrono::milliseconds interval, const ProgressSink& progress,
                              const core::Json& first_reply);

// The one agent of the host (of the kind, when given).
core::Json resolve_host_agent(Client client, std::string_view host, std::optional<core::AgentKind> kind);

// "validation running: 43%" for a reply.
std::string operation_progress_line(const core::Json& reply);

}  // namespace qm::api
