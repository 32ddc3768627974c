/*
 * Declares the grammar of the connection command group and turns a parsed match back into one of
 * the connection records. augment_connection_command adds every subcommand with its arguments.
 * connection_command_from_matches picks the branch by subcommand name and reads the same argument
 * ids. The two must agree: a subcommand added to the spec but not handled in the reader reaches
 * the final throw. Every positional argument here is required; only --resource of cloud-manage is
 * optional.
 */
#include "commands/connections/connection_args.h"

#include <initializer_list>

#include "commands/output/view_support.h"

namespace qm::commands {

namespace {

// A required positional argument whose value name is its id in upper case;
// it has no help text of its own.
ArgSpec positional(std::string_view id) {
  // The value name is the id in upper case, so "connection" shows as CONNECTION in usage text.
  return ArgSpec::positional_arg(std::string(id), upper_case(id), "").require();
}

// Limits the value to a fixed list, such as kCloudManageActions for the action of cloud-manage.
ArgSpec positional_from(std::string_view id, ValueList values) { return positional(id).value_list(values); }

}  // namespace

CommandSpec augment_connection_command(CommandSpec command) {
  command.add(subcommand_spec("list", "Connections with their last and held runs"));
  command.add(subcommand_spec("show", "One connection", {positional("connection")}));
  command.add(subcommand_spec(
      "create", "Create a connection from a JSON file (name, kind, config, credential, label_keys, limits)",
      {positional("file").path_value()}));
  command.add(subcommand_spec("update",
                              "Update a connection from a JSON file (config, credential, label_keys, limits, enabled)",
                              {positional("connection"), positional("file").path_value()}));
  command.add(subcommand_spec("delete", "Delete a connection with the labels it wrote", {positional("connection")}));
  command.add(subcommand_spec("runs", "Runs, newest first", {positional("connection")}));
  command.add(subcommand_spec("run", "Run a pulled connection now (directory: a team sync) and wait for it",
                              {positional("connection")}));
  command.add(subcommand_spec("apply", "Apply a held run", {positional("connection"), positional("run")}));
  command.add(subcommand_spec("discard", "Discard a held run", {positional("connection"), positional("run")}));
  command.add(subcommand_spec("cloud-setup", "Inspect a linked Grafana Cloud stack and its usages (tenant admin)",
                              {positional("connection")}));
  command.add(subcommand_spec("cloud-discover",
                              "Preview discovered endpoints with a management CAP JSON request (use - for stdin)",
                              {positional("file")}));
  command.add(subcommand_spec("cloud-manage", "Check, renew, retire or disconnect connection management credentials",
                              {positional("connection"), positional_from("action", kCloudManageActions),
                               ArgSpec::option("resource", "resource", "RESOURCE", "")}));
  command.add(subcommand_spec("cloud-use", "Configure a Layer export from a JSON request (use - for stdin)",
                              {positional("connection"), positional("file")}));
  command.add(subcommand_spec("cloud-usage", "Inspect a Layer's Grafana export setup",
                              {positional("connection"), positional("usage")}));
  command.add(
      subcommand_spec("cloud-usage-manage", "Provision or rotate a Layer's writer",
                      {positional("connection"), positional("usage"), positional_from("action", kCloudUsageActions)}));
  command.add(
      subcommand_spec("cloud-draft", "Create or resume a reviewed Layer export grant or output draft",
                      {positional("connection"), positional("usage"), positional_from("phase", kCloudDraftPhases)}));
  command.add(
      subcommand_spec("cloud-check", "Send one synthetic writer check from the control plane",
                      {positional("connection"), positional("usage"), positional_from("signal", kCloudCheckSignals)}));
  return command;
}

// The argument ids read in each branch must be the ones declared for that subcommand in
// augment_connection_command.
ConnectionCommand connection_command_from_matches(Matches& matches) {
  // Named, not a structured binding: clang 14 cannot capture one in a lambda.
  std::pair<std::string, Matches> picked = matches.take_subcommand();
  const std::string& name = picked.first;
  Matches& sub = picked.second;
  // Values of a braced list are read left to right, so a missing value is
  // reported in the order of the grammar.
  // (The binding is captured through a reference of its own: clang 14
  // captures no structured binding.)
  auto value = [&chosen = sub](std::string_view id) { return chosen.take_required(id); };
  if (name == "list") return connection::List{};
  if (name == "show") return connection::Show{value("connection")};
  if (name == "create") return connection::Create{value("file")};
  if (name == "update") return connection::Update{value("connection"), value("file")};
  if (name == "delete") return connection::Delete{value("connection")};
  if (name == "runs") return connection::Runs{value("connection")};
  if (name == "run") return connection::Run{value("connection")};
  if (name == "apply") return connection::Apply{value("connection"), value("run")};
  if (name == "discard") return connection::Discard{value("connection"), value("run")};
  if (name == "cloud-setup") return connection::CloudSetup{value("connection")};
  if (name == "cloud-discover") return connection::CloudDiscover{value("file")};
  if (name == "cloud-manage") {
    // take_one is used because --resource may be absent; the handler then sends resource_id as
    // null.
    return connection::CloudManage{value("connection"), value("action"), sub.take_one("resource")};
  }
  if (name == "cloud-use") return connection::CloudUse{value("connection"), value("file")};
  if (name == "cloud-usage") return connection::CloudUsage{value("connection"), value("usage")};
  if (name == "cloud-usage-manage") {
    return connection::CloudUsageManage{value("connection"), value("usage"), value("action")};
  }
  if (name == "cloud-draft") return connection::CloudDraft{value("connection"), value("usage"), value("phase")};
  if (name == "cloud-check") return connection::CloudCheck{value("connection"), value("usage"), value("signal")};
  // Reached only when the spec offers a subcommand that no branch above handles.
  throw matches.error("the subcommand '" + name + "' wasn't recognized");
}

}  // namespace qm::commands
