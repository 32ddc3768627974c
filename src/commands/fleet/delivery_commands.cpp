#include "commands/fleet/delivery_commands.h"

#include "api/senders.h"
#include "commands/fleet/fleet_views.h"
#include "commands/fleet/rollout_views.h"

namespace qm::commands {

int run_placements_command(CommandContext& ctx) {
  print_placements(ctx, api::get_json(ctx.api(), "/api/v1/placements"));
  return 0;
}

int run_releases_command(CommandContext& ctx) {
  print_releases(ctx, api::get_json(ctx.api(), "/api/v1/releases"));
  return 0;
}

constinit const CommandRecord kPlacementsCommand = command_record<no_arguments, read_nothing, run_placements_command>(
    "placements", "Placements with their picks and shortfall", Server::Called);
constinit const CommandRecord kReleasesCommand = command_record<no_arguments, read_nothing, run_releases_command>(
    "releases", "The release pointer per agent kind", Server::Called);

}  // namespace qm::commands
