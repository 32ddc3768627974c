/*
 * Handlers for the Grafana Cloud subcommands of the connection group. Each builds a path from
 * connection_path, adding the usage as one encoded segment for usage-level commands, and sends one
 * GET or POST through the api senders. The reply is then printed as pretty JSON, or confirmed
 * through print_done, or, for cloud-check, summarised and mapped to the exit status.
 * cloud-discover and cloud-use take their request body from a file or from standard input. A
 * failure to read or parse that body throws before any request is sent.
 */
#include "commands/connections/cloud_flows.h"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/connections/connection_command.h"
#include "commands/connections/connection_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"
#include "core/error.h"

namespace qm::commands {

using core::Json;

namespace {

// Only the exact text "-" means standard input; "./-" is a file named "-", as the tests show.
bool is_stdin(std::string_view file) { return file == "-"; }

// C/grafana-cloud, and below it the path of one usage.
std::string cloud_path(std::string_view connection) { return connection_path(connection) + "/grafana-cloud"; }
std::string usage_path(std::string_view connection, std::string_view usage) {
  // The usage is encoded as one path segment, so "layers/web" is sent as "layers%2Fweb" and cannot
  // add a path level.
  return cloud_path(connection) + "/usages/" + api::arg_path_segment(usage);
}

// Standard input to its end, parsed as one JSON value; nothing is prompted,
// also when it is a terminal.
Json read_stdin_json(CommandContext& ctx) { return core::parse_json_or_throw(ctx.in->read_all()); }

}  // namespace

int run_cloud_setup(const connection::CloudSetup& args, CommandContext& ctx) {
  print_json_value(ctx, api::get_json(ctx.api(), cloud_path(args.connection)));
  return 0;
}

int run_cloud_discover(const connection::CloudDiscover& args, CommandContext& ctx) {
  Json request;
  if (is_stdin(args.file)) {
    try {
      request = read_stdin_json(ctx);
    } catch (const core::Error&) {
      throw cloud_discovery_json_error();
    }
  } else {
    // A relative name is resolved against the context's working directory, so "req.json" under
    // /work reads "/work/req.json".
    request = read_json_file(ctx, resolve_user_path(ctx, args.file));
  }
  print_json_value(ctx, api::post_json(ctx.api(), "/api/v1/connections/grafana-cloud/discover", request));
  return 0;
}

int run_cloud_manage(const connection::CloudManage& args, CommandContext& ctx) {
  // Without --resource the body still carries resource_id, set to JSON null.
  Json body = {{"action", args.action}, {"resource_id", args.resource ? Json(*args.resource) : Json(nullptr)}};
  Json reply = api::post_json(ctx.api(), cloud_path(args.connection) + "/manage", body);
  return print_done(ctx, reply, "Cloud credential operation completed; review setup and rollout separately");
}

int run_cloud_use(const connection::CloudUse& args, CommandContext& ctx) {
  const std::string path = cloud_path(args.connection) + "/usages";
  // Unlike cloud-discover, errors from standard input or the file propagate unchanged, so the JSON
  // reader's own message reaches the user.
  Json request = is_stdin(args.file) ? read_stdin_json(ctx) : read_json_file(ctx, resolve_user_path(ctx, args.file));
  print_json_value(ctx, api::post_json(ctx.api(), path, request));
  return 0;
}

int run_cloud_usage(const connection::CloudUsage& args, CommandContext& ctx) {
  print_json_value(ctx, api::get_json(ctx.api(), usage_path(args.connection, args.usage)));
  return 0;
}

int run_cloud_usage_manage(const connection::CloudUsageManage& args, CommandContext& ctx) {
  Json reply =
      api::post_json(ctx.api(), usage_path(args.connection, args.usage) + "/manage", Json{{"action", args.action}});
  return print_done(ctx, reply, "Writer operation completed; review the export rollout separately");
}

// The message reads change_set_id through cell, which prints "-" when the reply lacks it, as in
// "review change set -".
int run_cloud_draft(const connection::CloudDraft& args, CommandContext& ctx) {
  Json reply =
      api::post_json(ctx.api(), usage_path(args.connection, args.usage) + "/draft", Json{{"phase", args.phase}});
  // The change set goes through the ordinary review; nothing here waits for it.
  return print_done(ctx, reply, fmt::format("review change set {}", cell(reply, "change_set_id")));
}

int run_cloud_check(const connection::CloudCheck& args, CommandContext& ctx) {
  Json reply =
      api::post_json(ctx.api(), usage_path(args.connection, args.usage) + "/check", Json{{"signal", args.signal}});
  // In table mode this prints status, checked and version, with "-" for each member the reply
  // lacks.
  print_connection_check(ctx, reply);
  // Exit 3 for any status other than exactly "accepted", including a missing status or "Accepted".
  return raw_string_member(reply, "status") == "accepted" ? 0 : 3;
}

}  // namespace qm::commands
