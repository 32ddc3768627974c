/*
 * Builds the `trust-anchor` command group. list prints one GET of the anchors, and create reads
 * the CA file and POSTs it with the name and optional settings. delete turns an id or name into an
 * id before sending DELETE. The file read and the lookup come before the write, so a file that
 * can't be read sends no request at all.
 */
#include "commands/admin/trust_anchor_command.h"

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kTrustAnchors = "/api/v1/trust-anchors";

int run_trust_anchor_list(const trust_anchor::List&, CommandContext& ctx) {
  // A single GET with no paging, unlike the team and user lists.
  print_trust_anchors(ctx, api::get_json(ctx.api(), kTrustAnchors));
  return 0;
}

int run_trust_anchor_create(const trust_anchor::Create& create, CommandContext& ctx) {
  // A relative --ca-file is taken against the working directory (certs/ca.pem in /work reads
  // /work/certs/ca.pem); the read fails on a missing file or text that isn't UTF-8, before any
  // request.
  const std::string ca_pem = read_text_file(ctx, resolve_user_path(ctx, create.ca_file));
  const Json body{{"name", create.name},
                  {"ca_pem", ca_pem},
                  {"crl_url", text_or_null(create.crl_url)},
                  {"host_mapping", text_or_null(create.host_mapping)}};
  const Json reply = api::post_json(ctx.api(), kTrustAnchors, body);
  // The id comes from the reply; cell gives "-" when it is missing.
  return print_done(ctx, reply, fmt::format("created trust anchor {} ({})", create.name, cell(reply, "id")));
}

int run_trust_anchor_delete(const trust_anchor::Delete& del, CommandContext& ctx) {
  // Looks the value up by the anchors' "name" field; the message then shows the resolved id, so
  // "corp" gives "deleted trust anchor ta:1".
  const ResolvedId id = resolve_by_name(ctx, kTrustAnchors, "name", del.id);
  api::delete_json(ctx.api(), object_path(kTrustAnchors, id));
  return print_done(ctx, nullptr, fmt::format("deleted trust anchor {}", id.id));
}

CommandSpec augment_trust_anchor_command(CommandSpec command) {
  using trust_anchor::Create;
  using trust_anchor::Delete;
  command.add(command_row<run_trust_anchor_list>("list", "Trust anchors", Effect::RemoteRead));
  command.add(command_row<run_trust_anchor_create>(
      "create", "Add a trust anchor", Effect::RemoteWrite,
      {arg<&Create::name>(ArgSpec::positional_arg("name", "NAME", "").require()),
       arg<&Create::ca_file>(
           ArgSpec::option("ca_file", "ca-file", "CA_FILE", "CA certificate(s), PEM").path_value().require()),
       arg<&Create::crl_url>(ArgSpec::option("crl_url", "crl-url", "CRL_URL", "")),
       arg<&Create::host_mapping>(ArgSpec::option("host_mapping", "host-mapping", "HOST_MAPPING", ""))}));
  command.add(
      command_row<run_trust_anchor_delete>("delete", "Delete a trust anchor", Effect::RemoteWrite,
                                           {arg<&Delete::id>(ArgSpec::positional_arg("id", "ID", "").require())}));
  return command;
}

}  // namespace

constinit const CommandRecord kTrustAnchorCommand{"trust-anchor", "Trust anchors", Server::Called, Shape::Group,
                                                  augment_trust_anchor_command};

}  // namespace qm::commands
