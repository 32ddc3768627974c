/*
 * Builds the API path of one agent from its `id` member, and prints the confirmation of a change
 * either as a JSON object or as a plain line, depending on the context's mode.
 */
#include "commands/fleet/agent_paths.h"

#include <fmt/format.h>

#include "api/request.h"
#include "commands/output/streams.h"
#include "commands/output/view_support.h"
#include "core/error.h"

namespace qm::commands {

std::string agent_path(const core::Json& agent, std::string_view host) {
  // A missing `id` gives a null pointer here, so an absent id and a non-string id both end in the
  // same error.
  const core::Json* id = find_member(agent, "id");
  if (!id || !id->is_string()) {
    throw core::Error(fmt::format("the server gave an agent of host {} without an id", host));
  }
  return "/api/v1/agents/" + api::reply_path_segment(id->get_ref<const std::string&>());
}

// The JSON form always carries "ok": true, because this is called only after the change has gone
// through.
void print_message(CommandContext& ctx, std::string_view text) {
  if (ctx.json) {
    print_json(ctx, core::Json{{"message", text}, {"ok", true}});
    return;
  }
  print_line(ctx, text);
}

}  // namespace qm::commands
