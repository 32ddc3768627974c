/*
 * Fetches the latest spec revision and returns its integer "revision" member; a float, a string or
 * a missing member throws core::Error quoting the whole reply compactly.
 */
#include "commands/fleet/pending_latest_revision.h"

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/output/view_support.h"
#include "core/error.h"

namespace qm::commands {

std::int64_t latest_revision(CommandContext& ctx) {
  core::Json reply = api::get_json(ctx.api(), "/api/v1/spec/revisions/latest");
  if (std::optional<std::int64_t> revision = as_int64(member_or_null(reply, "revision"))) return *revision;
  throw core::Error(fmt::format("no revision in {}", core::to_compact_json(reply)));
}

}  // namespace qm::commands
