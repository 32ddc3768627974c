/*
 * Adds the inventory command group with two subcommands, push and records. push reads the user's
 * file and posts it unchanged to the connection's push path, with a content type chosen from the
 * file extension. It then prints either the dry-run preview or the resulting run. In both cases
 * exit status 3 means the run is, or would be, held. records fetches the connection's records,
 * optionally only those whose host never reported.
 */
#include "commands/connections/inventory_command.h"

#include <optional>

#include "api/request.h"
#include "api/senders.h"
#include "commands/connections/connection_command.h"
#include "commands/connections/connection_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/user_files.h"
#include "commands/output/view_support.h"
#include "core/json.h"

namespace qm::commands {

using core::Json;

namespace {

// A nullopt value leaves the parameter out of the query; the e2e test's push path without
// --dry-run has no query.
std::optional<std::string> true_or_nothing(bool flag) {
  return flag ? std::optional<std::string>("true") : std::nullopt;
}

int run_inventory_push(const inventory::Push& args, CommandContext& ctx) {
  const std::string connection = connection_path(args.connection);
  const std::filesystem::path file = resolve_user_path(ctx, args.file);
  std::string text = read_text_file(ctx, file);

  const std::string path = api::with_query(connection + "/push", {{"dry_run", true_or_nothing(args.dry_run)}});
  api::Request request = api::new_request(api::HttpMethod::Post, path);
  request = api::add_header(std::move(request), "content-type", std::string(inventory_content_type(file)));
  request.body = std::move(text);
  // Unlike the JSON senders, an empty reply is an error here too, as one that
  // is not JSON: the push went through, but there is no run to show.
  Json reply =
      api::parse_success_body(api::HttpMethod::Post, path, api::send_checked(ctx.api(), std::move(request)).body);

  if (args.dry_run) {
    // An empty or missing `exceeded` means the push would apply, so the status is 0.
    const bool would_be_held = has_elements(reply, "exceeded");
    print_inventory_push(ctx, reply, would_be_held);
    return would_be_held ? 3 : 0;
  }
  print_connection_run(ctx, reply);
  // A run held for approval exits 3; any other state exits 0.
  return raw_string_member(reply, "state") == "held" ? 3 : 0;
}

int run_inventory_records(const inventory::Records& args, CommandContext& ctx) {
  const std::string path =
      api::with_query(connection_path(args.connection) + "/records", {{"missing", true_or_nothing(args.missing)}});
  print_inventory_records(ctx, api::get_json(ctx.api(), path));
  return 0;
}

}  // namespace

std::string_view inventory_content_type(const std::filesystem::path& file) {
  // Only a four-character extension is checked, so no extension or a longer one selects JSON.
  const std::string extension = file.extension().string();  // ".csv", or empty
  bool csv = extension.size() == 4;
  for (std::size_t i = 1; csv && i < extension.size(); ++i) {
    // OR-ing 0x20 lowers ASCII letters, so ".Csv" gives 'c','s','v' and matches. ".cs" fails the
    // size test.
    csv = (extension[i] | 0x20) == "csv"[i - 1];
  }
  return csv ? "text/csv" : "application/json";
}

namespace {

CommandSpec augment_inventory_command(CommandSpec command) {
  using inventory::Push;
  using inventory::Records;
  // Both positionals are required, and the file is marked as a path value.
  command.add(command_row<run_inventory_push>(
      "push", "Replace an inventory connection's records from a CSV or JSON file", Effect::RemoteWrite,
      {arg<&Push::connection>(ArgSpec::positional_arg("connection", "CONNECTION", "").require()),
       arg<&Push::file>(ArgSpec::positional_arg("file", "FILE", "").require().path_value()),
       arg<&Push::dry_run>(ArgSpec::flag("dry_run", "dry-run", "Print the effect; write nothing"))}));
  command.add(command_row<run_inventory_records>(
      "records", "The connection's records and whether their hosts report", Effect::RemoteRead,
      {arg<&Records::connection>(ArgSpec::positional_arg("connection", "CONNECTION", "").require()),
       arg<&Records::missing>(ArgSpec::flag("missing", "missing", "Only records whose host never reported"))}));
  return command;
}

}  // namespace

constinit const CommandRecord kInventoryCommand{"inventory", "Inventory records pushed to an inventory connection",
                                                Server::Called, Shape::Group, augment_inventory_command};

}  // namespace qm::commands
