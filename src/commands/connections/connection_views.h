#pragma once
// Views of connections, their runs and effects, and inventory records.
#include <string>

#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

void print_connection_list(CommandContext& ctx, const core::Json& reply);
void print_connection(CommandContext& ctx, const core::Json& reply);
void print_connection_runs(CommandContext& ctx, const core::Json& reply);
void print_connection_run(CommandContext& ctx, const core::Json& reply);
void print_connection_check(CommandContext& ctx, const core::Json& reply);
// `held` is set by the caller when the reply's `exceeded` has elements.
void print_inventory_push(CommandContext& ctx, const core::Json& reply, bool held);
void print_inventory_records(CommandContext& ctx, const core::Json& reply);

// The fields of one run, then the text of its effect.
std::string render_connection_run(const core::Json& run);
// The counters of an effect, its host and member changes and its problems.
std::string render_run_effect(const core::Json& effect);

}  // namespace qm::commands
