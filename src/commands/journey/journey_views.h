#pragma once
// Views of journeys, their runs, and the explore runners and sessions.
#include "commands/framework/context.h"
#include "commands/output/listing.h"
#include "core/json.h"

namespace qm::commands {

// The lists that come in pages: journeys, and the runs of a journey.
const ListView& journeys_view();
const ListView& journey_runs_view();

void print_journey(CommandContext& ctx, const core::Json& reply);
void print_journey_run_results(CommandContext& ctx, const core::Json& reply);
void print_explore_runners(CommandContext& ctx, const core::Json& reply);
void print_explore_sessions(CommandContext& ctx, const core::Json& reply);
void print_runner_pairing(CommandContext& ctx, const core::Json& reply);

}  // namespace qm::commands
