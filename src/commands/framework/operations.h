#pragma once
// Long-running server operations as a command follows them: progress lines
// on standard error, polls at the context's interval.
#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

// Follows the operation with api::wait_for_operation until its state is
// "succeeded" or "failed", printing a progress line on standard error
// whenever it changes. Returns the last reply.
core::Json follow_operation(CommandContext& ctx, const core::Json& first_reply);

}  // namespace qm::commands
