#pragma once
// Views of journeys, their runs, and the explore runners and sessions.
#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

void print_journeys(CommandContext& ctx, const core::Json& reply);
void print_journey(CommandContext& ctx, const core::Json& reply);
void print_journey_run_results(CommandContext& ctx, const core::Json& reply);
void print_journey_runs(CommandContext& ctx, const core::Json& reply);
void print_explore_runners(CommandContext& ctx, const core::Json& reply);
void print_explore_sessions(CommandContext& ctx, const core::Json& reply);
void print_runner_pairing(CommandContext& ctx, const core::Json& reply);

}  // namespace qm::commands
