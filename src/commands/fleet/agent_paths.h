#pragma once
// The two helpers the agent commands share: the API path of one agent, and
// the confirmation printed by the fleet commands that change something and
// have no view of their own.
#include <string>
#include <string_view>

#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

// "/api/v1/agents/{id}" for an agent object of a host lookup, the `id`
// encoded as one path segment. An agent whose `id` is not a string fails
// with "the server gave an agent of host {host} without an id" (and one
// whose id is "", "." or ".." with the unusable-id error of a reply), so
// that nothing is sent for it: an empty id would address the collection.
std::string agent_path(const core::Json& agent, std::string_view host);

// The confirmation of a change: in JSON mode {"message": text, "ok": true};
// otherwise the text and a line end on standard output.
void print_message(CommandContext& ctx, std::string_view text);

}  // namespace qm::commands
