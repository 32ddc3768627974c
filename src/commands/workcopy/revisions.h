#pragma once
// Revisions of the spec on the server: the latest revision number, shared
// by `spec pull`, `rebase` and the families that need it.
#include <cstdint>

#include "commands/framework/context.h"

namespace qm::commands {

// GET /api/v1/spec/revisions/latest: the reply's "revision", which must be
// an integer in the signed 64-bit range; anything else fails with
// "no revision in {reply as compact JSON}".
std::int64_t latest_revision(CommandContext& ctx);

}  // namespace qm::commands
