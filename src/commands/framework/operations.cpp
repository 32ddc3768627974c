/*
 * Follows a server operation through api::wait_for_operation with the context's client and poll
 * interval, writing each progress line to standard error with eprint_line.
 */
#include "commands/framework/operations.h"

#include "api/operations.h"
#include "commands/output/streams.h"

namespace qm::commands {

core::Json follow_operation(CommandContext& ctx, const core::Json& first_reply) {
  return api::wait_for_operation(
      ctx.api(), ctx.poll_interval, [&ctx](std::string_view line) { eprint_line(ctx, line); }, first_reply);
}

}  // namespace qm::commands
