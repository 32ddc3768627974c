/*
 * Adds the single `tenant show` subcommand, which GETs the tenant and prints it with print_tenant;
 * the bare group needs this subcommand.
 */
#include "commands/admin/tenant_command.h"

#include "api/senders.h"
#include "commands/admin/admin_views.h"
#include "commands/framework/command_row.h"

namespace qm::commands {

namespace {

int run_tenant_show(const tenant::Show&, CommandContext& ctx) {
  print_tenant(ctx, api::get_json(ctx.api(), "/api/v1/tenant"));
  return 0;
}

CommandSpec augment_tenant_command(CommandSpec command) {
  command.add(command_row<run_tenant_show>("show", "Limits and usage", Effect::RemoteRead));
  return command;
}

}  // namespace

constinit const CommandRecord kTenantCommand{"tenant", "The tenant", Server::Called, Shape::Group,
                                             augment_tenant_command};

}  // namespace qm::commands
