#pragma once
// Stands in for the working copy's latest_revision until that lands on
// main; then this header and its .cpp go, and rollout_command.cpp includes
// commands/workcopy/revisions.h instead.
#include <cstdint>

#include "commands/framework/context.h"

namespace qm::commands {

// GET /api/v1/spec/revisions/latest: its "revision" when it is an integer in
// the signed 64-bit range; otherwise the error "no revision in {reply as
// compact JSON}".
std::int64_t latest_revision(CommandContext& ctx);

}  // namespace qm::commands
