#pragma once
// The view of the `explain` reply: where each effective value comes from.
#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

// JSON mode: the reply; table mode: the explain text of its entries.
void print_explain(CommandContext& ctx, const core::Json& reply);

}  // namespace qm::commands
