/*
 * Handlers of `quillctl connection` and the rows that bind each subcommand's words to its argument
 * record and its handler. The parser fills a record from connection_args.h through the row's
 * arg<&Field> bindings, then calls the handler with that record and the CommandContext. Each
 * handler builds its server path with connection_path, sends its requests through ctx.api() in
 * order, and prints the reply through a view or print_done. The cloud-* handlers come from
 * cloud_flows.h; only their rows are defined here. kConnectionCommand joins the group's about text
 * to augment_connection_command, which adds the rows.
 */
#include "commands/connections/connection_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/connections/cloud_flows.h"
#include "commands/connections/connection_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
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
  // The connection and the run are each encoded as a single segment, so a run id such as "r/7" is
  // sent as r%2F7 and not as an extra path level; action is always a fixed word from the callers.
  return fmt::format("{}/runs/{}/{}", connection_path(connection), api::arg_path_segment(run), action);
}

int run_connection_list(const connection::List&, CommandContext& ctx) {
  // A single GET; its reply goes to the list view as a whole.
  print_connection_list(ctx, api::get_json(ctx.api(), "/api/v1/connections"));
  return 0;
}

int run_connection_show(const connection::Show& args, CommandContext& ctx) {
  print_connection(ctx, api::get_json(ctx.api(), connection_path(args.connection)));
  return 0;
}

int run_connection_create(const connection::Create& args, CommandContext& ctx) {
  // The typed path is resolved against the working directory before it is read. A missing,
  // non-JSON or non-UTF-8 file throws here, so no request is sent.
  Json body = read_json_file(ctx, resolve_user_path(ctx, args.file));
  Json reply = api::post_json(ctx.api(), "/api/v1/connections", body);
  return print_done(ctx, reply, fmt::format("created connection {}", cell(reply, "name")));
}

int run_connection_update(const connection::Update& args, CommandContext& ctx) {
  // The path is built before the file is read, so a refused name fails as a usage error before the
  // file is touched.
  std::string path = connection_path(args.connection);
  Json body = read_json_file(ctx, resolve_user_path(ctx, args.file));
  // The tests expect this request to go out as a PATCH.
  Json reply = api::update_json(ctx.api(), path, body);
  // The name the server answers with, which is the one it now holds.
  return print_done(ctx, reply, fmt::format("updated connection {}", cell(reply, "name")));
}

int run_connection_delete(const connection::Delete& args, CommandContext& ctx) {
  // The reply is discarded. The message names the connection as typed, and print_done gets a null
  // reply, which JSON mode shows as {"ok": true}.
  api::delete_json(ctx.api(), connection_path(args.connection));
  return print_done(ctx, nullptr, fmt::format("deleted connection {}", args.connection));
}

int run_connection_runs(const connection::Runs& args, CommandContext& ctx) {
  // The suffix is appended after the already encoded name, so it stays a path level of its own.
  print_connection_runs(ctx, api::get_json(ctx.api(), connection_path(args.connection) + "/runs"));
  return 0;
}

// Starts a run and, unless --no-wait, follows its operation to the end and
// prints the newest run. The run is printed whatever the outcome; a failed
// operation or a held run is a check that did not pass (status 3), not an
// error.
int run_connection_run(const connection::Run& args, CommandContext& ctx) {
  const std::string path = connection_path(args.connection);
  // The body is an empty object. The reply describes an operation, and its id is what --no-wait
  // prints.
  Json operation = api::post_json(ctx.api(), path + "/run", Json::object());
  if (ctx.no_wait) {
    print_id_line(ctx, operation);
    return 0;
  }
  // Replaces the start reply with the operation's final state. In the tests it polls every 2000
  // ms, does not poll at all when the start reply's state is already final, and throws when the
  // reply has no id.
  operation = follow_operation(ctx, operation);
  // limit=1 asks for a single run, and the first item is taken as the newest.
  Json runs = api::get_json(ctx.api(), path + "/runs?limit=1");
  const Json& items = member_or_null(runs, "items");
  // A missing items member, one that is not an array, or an empty array all give null. JSON mode
  // prints that as null, and the view prints every field as "-".
  Json run = items.is_array() && !items.empty() ? items.front() : Json(nullptr);
  if (ctx.json) {
    print_json(ctx, run);
  } else {
    write_stdout(ctx, render_connection_run(run));
  }
  // The operation's state is checked first: a failed operation gives 3 whatever the run shows;
  // otherwise only a held run gives 3. Examples: succeeded and applied give 0, succeeded and held
  // give 3, failed with no runs gives 3.
  if (raw_string_member(operation, "state") == "failed") return 3;
  return raw_string_member(run, "state") == "held" ? 3 : 0;
}

int run_connection_apply(const connection::Apply& args, CommandContext& ctx) {
  // The reply, a run, is printed whatever its state; the status stays 0 even when the run is still
  // held afterwards.
  print_connection_run(ctx,
                       api::post_json(ctx.api(), run_action_path(args.connection, args.run, "apply"), Json::object()));
  return 0;
}

int run_connection_discard(const connection::Discard& args, CommandContext& ctx) {
  // The reply goes to JSON mode, while the table text names the run id as typed, not as encoded.
  Json reply = api::post_json(ctx.api(), run_action_path(args.connection, args.run, "discard"), Json::object());
  return print_done(ctx, reply, fmt::format("discarded run {}", args.run));
}

}  // namespace

// Examples: "ldap main" gives /api/v1/connections/ldap%20main and "ldap/old" gives
// /api/v1/connections/ldap%2Fold.
std::string connection_path(std::string_view name) { return "/api/v1/connections/" + api::arg_path_segment(name); }

namespace {

// A required positional argument whose value name is its id in upper case;
// it has no help text of its own.
ArgSpec positional(std::string_view id) {
  // require() makes a missing value a usage error; the id "connection" gets the value name
  // CONNECTION, which appears in help and error texts as <CONNECTION>.
  return ArgSpec::positional_arg(std::string(id), upper_case(id), "").require();
}

// Any text outside the list, including a different case, is refused by the parser with the
// possible values listed, so the handlers only see listed words.
ArgSpec positional_from(std::string_view id, ValueList values) { return positional(id).value_list(values); }

}  // namespace

// The rows of `quillctl connection`, in the order of the grammar.
namespace connection {
namespace {

// Adds the rows in the order of the grammar, each with a one-line help text and an Effect marking
// whether the subcommand only reads from the server or writes to it. create and update mark their
// file with path_value; cloud-discover and cloud-use take their file as a plain value, which may
// be "-" for standard input.
CommandSpec augment_connection_command(CommandSpec command) {
  command.add(
      command_row<run_connection_list>("list", "Connections with their last and held runs", Effect::RemoteRead));
  command.add(command_row<run_connection_show>("show", "One connection", Effect::RemoteRead,
                                               {arg<&Show::connection>(positional("connection"))}));
  command.add(command_row<run_connection_create>(
      "create", "Create a connection from a JSON file (name, kind, config, credential, label_keys, limits)",
      Effect::RemoteWrite, {arg<&Create::file>(positional("file").path_value())}));
  command.add(command_row<run_connection_update>(
      "update", "Update a connection from a JSON file (config, credential, label_keys, limits, enabled)",
      Effect::RemoteWrite,
      {arg<&Update::connection>(positional("connection")), arg<&Update::file>(positional("file").path_value())}));
  command.add(command_row<run_connection_delete>("delete", "Delete a connection with the labels it wrote",
                                                 Effect::RemoteWrite,
                                                 {arg<&Delete::connection>(positional("connection"))}));
  command.add(command_row<run_connection_runs>("runs", "Runs, newest first", Effect::RemoteRead,
                                               {arg<&Runs::connection>(positional("connection"))}));
  command.add(command_row<run_connection_run>("run",
                                              "Run a pulled connection now (directory: a team sync) and wait for it",
                                              Effect::RemoteWrite, {arg<&Run::connection>(positional("connection"))}));
  command.add(command_row<run_connection_apply>(
      "apply", "Apply a held run", Effect::RemoteWrite,
      {arg<&Apply::connection>(positional("connection")), arg<&Apply::run>(positional("run"))}));
  command.add(command_row<run_connection_discard>(
      "discard", "Discard a held run", Effect::RemoteWrite,
      {arg<&Discard::connection>(positional("connection")), arg<&Discard::run>(positional("run"))}));
  command.add(
      command_row<run_cloud_setup>("cloud-setup", "Inspect a linked Grafana Cloud stack and its usages (tenant admin)",
                                   Effect::RemoteRead, {arg<&CloudSetup::connection>(positional("connection"))}));
  command.add(command_row<run_cloud_discover>(
      "cloud-discover", "Preview discovered endpoints with a management CAP JSON request (use - for stdin)",
      Effect::RemoteWrite, {arg<&CloudDiscover::file>(positional("file"))}));
  // --resource is optional and may stand anywhere after the subcommand. Giving it without a value,
  // or giving it twice, is a usage error.
  command.add(command_row<run_cloud_manage>(
      "cloud-manage", "Check, renew, retire or disconnect connection management credentials", Effect::RemoteWrite,
      {arg<&CloudManage::connection>(positional("connection")),
       arg<&CloudManage::action>(positional_from("action", kCloudManageActions)),
       arg<&CloudManage::resource>(ArgSpec::option("resource", "resource", "RESOURCE", ""))}));
  command.add(command_row<run_cloud_use>(
      "cloud-use", "Configure a Layer export from a JSON request (use - for stdin)", Effect::RemoteWrite,
      {arg<&CloudUse::connection>(positional("connection")), arg<&CloudUse::file>(positional("file"))}));
  command.add(command_row<run_cloud_usage>(
      "cloud-usage", "Inspect a Layer's Grafana export setup", Effect::RemoteRead,
      {arg<&CloudUsage::connection>(positional("connection")), arg<&CloudUsage::usage>(positional("usage"))}));
  command.add(command_row<run_cloud_usage_manage>(
      "cloud-usage-manage", "Provision or rotate a Layer's writer", Effect::RemoteWrite,
      {arg<&CloudUsageManage::connection>(positional("connection")), arg<&CloudUsageManage::usage>(positional("usage")),
       arg<&CloudUsageManage::action>(positional_from("action", kCloudUsageActions))}));
  command.add(command_row<run_cloud_draft>(
      "cloud-draft", "Create or resume a reviewed Layer export grant or output draft", Effect::RemoteWrite,
      {arg<&CloudDraft::connection>(positional("connection")), arg<&CloudDraft::usage>(positional("usage")),
       arg<&CloudDraft::phase>(positional_from("phase", kCloudDraftPhases))}));
  command.add(command_row<run_cloud_check>(
      "cloud-check", "Send one synthetic writer check from the control plane", Effect::RemoteWrite,
      {arg<&CloudCheck::connection>(positional("connection")), arg<&CloudCheck::usage>(positional("usage")),
       arg<&CloudCheck::signal>(positional_from("signal", kCloudCheckSignals))}));
  return command;
}

}  // namespace
}  // namespace connection

// The about text here is also the first line of the help that a bare `quillctl connection` prints
// as a failure.
constinit const CommandRecord kConnectionCommand{"connection", "Connections to outside systems that write labels",
                                                 Server::Called, Shape::Group, connection::augment_connection_command};

}  // namespace qm::commands
