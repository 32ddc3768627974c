/*
 * Defines the placements and releases leaf commands. Each run function sends one GET through
 * ctx.api(), passes the JSON reply to its print function, and returns 0.
 */
#include "commands/fleet/delivery_commands.h"

#include "api/senders.h"
#include "commands/fleet/fleet_views.h"
#include "commands/fleet/rollout_views.h"
#include "commands/framework/command_row.h"

namespace qm::commands {

namespace {

int run_placements(CommandContext& ctx) {
  print_placements(ctx, api::get_json(ctx.api(), "/api/v1/placements"));
  return 0;
}

int run_releases(CommandContext& ctx) {
  print_releases(ctx, api::get_json(ctx.api(), "/api/v1/releases"));
  return 0;
}

}  // namespace

// Leaf records with no argument specs and marked as remote reads, so any extra word or option is a
// parse error.
constinit const CommandRecord kPlacementsCommand{"placements", "Placements with their picks and shortfall",
                                                 Server::Called, Shape::Leaf, leaf<run_placements, Effect::RemoteRead>};
constinit const CommandRecord kReleasesCommand{"releases", "The release pointer per agent kind", Server::Called,
                                               Shape::Leaf, leaf<run_releases, Effect::RemoteRead>};

}  // namespace qm::commands
