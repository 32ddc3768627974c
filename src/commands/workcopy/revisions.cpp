#include "commands/workcopy/revisions.h"

#include <optional>

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/output/view_support.h"
#include "core/error.h"

namespace qm::commands {

std::int64_t latest_revision(CommandContext& ctx) {
  core::Json reply = api::get_json(ctx.api(), "/api/v1/spec/revisions/latest");
  std::optional<std::int64_t> revision = as_int64(member_or_null(reply, "revision"));
  if (!revision) throw core::Error(fmt::format("no revision in {}", core::to_compact_json(reply)));
  return *revision;
}

}  // namespace qm::commands
