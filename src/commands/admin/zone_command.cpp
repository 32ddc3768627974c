/*
 * Defines the `zone` command group, which has three subcommands: list, create and delete. Each
 * subcommand is wired through command_row to a handler that sends requests to the network-zones
 * endpoint and prints the result. augment_zone_command adds the three rows to the group's spec
 * with their arguments and effects. kZoneCommand hands that function to the registry as the
 * group's record, so the rows exist only once the registry builds the group.
 */
#include "commands/admin/zone_command.h"

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"

namespace qm::commands {

using core::Json;

namespace {

// Base path shared by all three handlers; delete appends the resolved id to it through
// object_path.
constexpr std::string_view kZones = "/api/v1/network-zones";

int run_zone_list(const zone::List&, CommandContext& ctx) {
  print_zones(ctx, api::get_json(ctx.api(), kZones));
  return 0;
}

int run_zone_create(const zone::Create& create, CommandContext& ctx) {
  // parse_key_values turns the KEY=VALUE words into one JSON object. Per the tests, a repeated key
  // keeps its later value, and a word without '=' is refused before any request is sent.
  const Json body{{"cidr", create.cidr}, {"labels", parse_key_values(create.labels)}};
  const Json reply = api::post_json(ctx.api(), kZones, body);
  // The message takes the cidr and id back from the server's reply, not from the arguments.
  return print_done(ctx, reply, fmt::format("created zone {} ({})", cell(reply, "cidr"), cell(reply, "id")));
}

int run_zone_delete(const zone::Delete& del, CommandContext& ctx) {
  const ResolvedId id = resolve_by_name(ctx, kZones, "cidr", del.id);
  api::delete_json(ctx.api(), object_path(kZones, id));
  // With nullptr as the reply, JSON mode prints {"ok": true} instead of the message.
  return print_done(ctx, nullptr, fmt::format("deleted zone {}", id.id));
}

CommandSpec augment_zone_command(CommandSpec command) {
  using zone::Create;
  using zone::Delete;
  command.add(command_row<run_zone_list>("list", "Network zones", Effect::RemoteRead));
  // labels uses take_all().require(), so it gathers every word after the CIDR and at least one is
  // needed.
  command.add(command_row<run_zone_create>(
      "create", "Create a zone: CIDR KEY=VALUE\u2026", Effect::RemoteWrite,
      {arg<&Create::cidr>(ArgSpec::positional_arg("cidr", "CIDR", "").require()),
       arg<&Create::labels>(ArgSpec::positional_arg("labels", "LABELS", "").take_all().require())}));
  command.add(command_row<run_zone_delete>("delete", "Delete a zone", Effect::RemoteWrite,
                                           {arg<&Delete::id>(ArgSpec::positional_arg("id", "ID", "").require())}));
  return command;
}

}  // namespace

constinit const CommandRecord kZoneCommand{"zone", "Network zones", Server::Called, Shape::Group, augment_zone_command};

}  // namespace qm::commands
