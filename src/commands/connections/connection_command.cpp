#include "commands/connections/connection_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/connections/cloud_flows.h"
#include "commands/connections/connection_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/operations.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// C/runs/{run}/{action}: the run id typed by the user as one segment.
std::string run_action_path(std::string_view connection, std::string_view run, std::string_view action) {
  return fmt::format("{}/runs/{}/{}", connection_path(connection), api::arg_path_segment(run), action);
}

int run_connection_subcommand(const connection::List&, CommandContext& ctx) {
  print_connection_list(ctx, api::get_json(ctx.api(), "/api/v1/connections"));
  return 0;
}

int run_connection_subcommand(const connection::Show& args, CommandContext& ctx) {
  print_connection(ctx, api::get_json(ctx.api(), connection_path(args.connection)));
  return 0;
}

int run_connection_subcommand(const connection::Create& args, CommandContext& ctx) {
  Json body = read_json_file(ctx, resolve_user_path(ctx, args.file));
  Json reply = api::post_json(ctx.api(), "/api/v1/connections", body);
  return print_done(ctx, reply, fmt::format("created connection {}", cell(reply, "name")));
}

int run_connection_subcommand(const connection::Update& args, CommandContext& ctx) {
  std::string path = connection_path(args.connection);
  Json body = read_json_file(ctx, resolve_user_path(ctx, args.file));
  Json reply = api::update_json(ctx.api(), path, body);
  // The name the server answers with, which is the one it now holds.
  return print_done(ctx, reply, fmt::format("updated connection {}", cell(reply, "name")));
}

int run_connection_subcommand(const connection::Delete& args, CommandContext& ctx) {
  api::delete_json(ctx.api(), connection_path(args.connection));
  return print_done(ctx, nullptr, fmt::format("deleted connection {}", args.connection));
}

int run_connection_subcommand(const connection::Runs& args, CommandContext& ctx) {
  print_connection_runs(ctx, api::get_json(ctx.api(), connection_path(args.connection) + "/runs"));
  return 0;
}

// Starts a run and, unless --no-wait, follows its operation to the end and
// prints the newest run. The run is printed whatever the outcome; a failed
// operation or a held run is a check that did not pass (status 3), not an
// error.
int run_connection_subcommand(const connection::Run& args, CommandContext& ctx) {
  const std::string path = connection_path(args.connection);
  Json operation = api::post_json(ctx.api(), path + "/run", Json::object());
  if (ctx.no_wait) {
    print_id_line(ctx, operation);
    return 0;
  }
  operation = wait_for_operation(ctx, operation);
  Json runs = api::get_json(ctx.api(), path + "/runs?limit=1");
  const Json& items = member_or_null(runs, "items");
  Json run = items.is_array() && !items.empty() ? items.front() : Json(nullptr);
  if (ctx.json) {
    print_json(ctx, run);
  } else {
    write_stdout(ctx, render_connection_run(run));
  }
  if (string_member(operation, "state") == "failed") return 3;
  return string_member(run, "state") == "held" ? 3 : 0;
}

int run_connection_subcommand(const connection::Apply& args, CommandContext& ctx) {
  print_connection_run(ctx,
                       api::post_json(ctx.api(), run_action_path(args.connection, args.run, "apply"), Json::object()));
  return 0;
}

int run_connection_subcommand(const connection::Discard& args, CommandContext& ctx) {
  Json reply = api::post_json(ctx.api(), run_action_path(args.connection, args.run, "discard"), Json::object());
  return print_done(ctx, reply, fmt::format("discarded run {}", args.run));
}

}  // namespace

std::string connection_path(std::string_view name) { return "/api/v1/connections/" + api::arg_path_segment(name); }

int run_connection_command(ConnectionCommand command, CommandContext& ctx) {
  // One overload of run_connection_subcommand per subcommand; those of the cloud
  // flows come from cloud_flows.h.
  return std::visit([&ctx](const auto& args) { return run_connection_subcommand(args, ctx); }, command);
}

constinit const CommandRecord kConnectionCommand =
    command_record<augment_connection_command, connection_command_from_matches, run_connection_command>(
        "connection", "Connections to outside systems that write labels", Server::Called, Shape::Group);

}  // namespace qm::commands
