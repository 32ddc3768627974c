/*
 * Defines the trust-anchor and zone command groups, each with list, create and delete subcommands.
 * For each group, the augment function declares the subcommands and their arguments, and the
 * *_from_matches function turns the parsed matches into one variant alternative. The run_*_command
 * function then dispatches that alternative with std::visit to the matching run overload. Each
 * group is bound into a CommandRecord that ties these three functions together.
 */
#include "commands/admin/network_commands.h"

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kTrustAnchors = "/api/v1/trust-anchors";
constexpr std::string_view kZones = "/api/v1/network-zones";

int run(const trust_anchor::List&, CommandContext& ctx) {
  print_trust_anchors(ctx, api::get_json(ctx.api(), kTrustAnchors));
  return 0;
}

// The CA file is read whole, relative to the user's working directory, before the POST, so a file
// that cannot be read stops the command before anything is sent. Its text goes out as ca_pem, and
// absent optional values are sent as null.
int run(const trust_anchor::Create& create, CommandContext& ctx) {
  const std::string ca_pem = read_text_file(ctx, resolve_user_path(ctx, create.ca_file));
  const Json body{{"name", create.name},
                  {"ca_pem", ca_pem},
                  {"crl_url", text_or_null(create.crl_url)},
                  {"host_mapping", text_or_null(create.host_mapping)}};
  const Json reply = api::post_json(ctx.api(), kTrustAnchors, body);
  return print_done(ctx, reply, fmt::format("created trust anchor {} ({})", create.name, cell(reply, "id")));
}

// The given text may be an id or a name; resolve_by_name looks it up through the name member, and
// the message shows the resolved id.
int run(const trust_anchor::Delete& del, CommandContext& ctx) {
  const ResolvedId id = resolve_by_name(ctx, kTrustAnchors, "name", del.id);
  api::delete_json(ctx.api(), object_path(kTrustAnchors, id));
  return print_done(ctx, nullptr, fmt::format("deleted trust anchor {}", id.id));
}

int run(const zone::List&, CommandContext& ctx) {
  print_zones(ctx, api::get_json(ctx.api(), kZones));
  return 0;
}

// Labels are parsed as KEY=VALUE before the POST, and the message takes the cidr and id from the
// reply rather than from the command line.
int run(const zone::Create& create, CommandContext& ctx) {
  const Json body{{"cidr", create.cidr}, {"labels", parse_key_values(create.labels)}};
  const Json reply = api::post_json(ctx.api(), kZones, body);
  return print_done(ctx, reply, fmt::format("created zone {} ({})", cell(reply, "cidr"), cell(reply, "id")));
}

// Zones are looked up by the cidr member rather than by a name.
int run(const zone::Delete& del, CommandContext& ctx) {
  const ResolvedId id = resolve_by_name(ctx, kZones, "cidr", del.id);
  api::delete_json(ctx.api(), object_path(kZones, id));
  return print_done(ctx, nullptr, fmt::format("deleted zone {}", id.id));
}

// Shared by both groups: a delete subcommand with one required ID.
CommandSpec delete_spec(std::string about) {
  return subcommand_spec("delete", std::move(about)).add(ArgSpec::positional_arg("id", "ID", "").require());
}

}  // namespace

CommandSpec augment_trust_anchor_command(CommandSpec command) {
  command.add(subcommand_spec("list", "Trust anchors"));
  command.add(
      subcommand_spec("create", "Add a trust anchor")
          .add(ArgSpec::positional_arg("name", "NAME", "").require())
          .add(ArgSpec::option("ca_file", "ca-file", "CA_FILE", "CA certificate(s), PEM").path_value().require())
          .add(ArgSpec::option("crl_url", "crl-url", "CRL_URL", ""))
          .add(ArgSpec::option("host_mapping", "host-mapping", "HOST_MAPPING", "")));
  command.add(delete_spec("Delete a trust anchor"));
  return command;
}

// Each subcommand copies its values out of its own matches, and optional options stay empty when
// not given. Any other name goes to unknown_subcommand.
TrustAnchorCommand trust_anchor_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return trust_anchor::List{};
  if (name == "create") {
    trust_anchor::Create create;
    create.name = sub.take_required("name");
    create.ca_file = sub.take_required("ca_file");
    create.crl_url = sub.take_one("crl_url");
    create.host_mapping = sub.take_one("host_mapping");
    return create;
  }
  if (name == "delete") return trust_anchor::Delete{sub.take_required("id")};
  unknown_subcommand(matches, name);
}

int run_trust_anchor_command(TrustAnchorCommand command, CommandContext& ctx) {
  // The lambda's auto parameter lets overload resolution pick the run for whichever alternative
  // the variant holds.
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

CommandSpec augment_zone_command(CommandSpec command) {
  command.add(subcommand_spec("list", "Network zones"));
  // Every positional word after the CIDR is taken as a label.
  command.add(subcommand_spec("create", "Create a zone: CIDR KEY=VALUE\u2026")
                  .add(ArgSpec::positional_arg("cidr", "CIDR", "").require())
                  .add(ArgSpec::positional_arg("labels", "LABELS", "").take_all().require()));
  command.add(delete_spec("Delete a zone"));
  return command;
}

ZoneCommand zone_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return zone::List{};
  if (name == "create") return zone::Create{sub.take_required("cidr"), sub.take_all("labels")};
  if (name == "delete") return zone::Delete{sub.take_required("id")};
  unknown_subcommand(matches, name);
}

int run_zone_command(ZoneCommand command, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

// The template arguments bind spec building, match conversion and running into one record, which
// constinit requires to be initialised at compile time.
constinit const CommandRecord kTrustAnchorCommand =
    command_record<augment_trust_anchor_command, trust_anchor_command_from_matches, run_trust_anchor_command>(
        "trust-anchor", "Trust anchors", Server::Called, Shape::Group);
constinit const CommandRecord kZoneCommand =
    command_record<augment_zone_command, zone_command_from_matches, run_zone_command>("zone", "Network zones",
                                                                                      Server::Called, Shape::Group);

}  // namespace qm::commands
