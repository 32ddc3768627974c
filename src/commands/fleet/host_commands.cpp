/*
 * Runs the hosts list command and the host group's show, label, forget and owner subcommands, each
 * turning parsed arguments into one or two API calls and passing the reply to a fleet view. Paths
 * come from host_path, which escapes the host as one segment, or from with_query. Checks such as
 * selector and label parsing run before any request is sent. The two CommandRecords at the end
 * register the commands: hosts as a leaf with its own argument list, and host as a group whose
 * rows augment_host_command adds.
 */
#include "commands/fleet/host_commands.h"

#include <fmt/format.h>

#include "api/request.h"
#include "commands/fleet/agent_paths.h"
#include "commands/fleet/fleet_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

// The host is escaped as a single segment, so "web 01" becomes web%2001; the tests show "", "."
// and ".." refused as usage errors before anything is sent.
std::string host_path(std::string_view host) { return "/api/v1/hosts/" + api::arg_path_segment(host); }

int run_hosts(const HostsArgs& args, CommandContext& ctx) {
  if (args.selector) parse_selector_option(*args.selector);  // checked, then sent as typed
  // Unset options are left out of the query, and the query keeps the order selector, kind, sort
  // whatever order they were typed in.
  const std::string path =
      api::with_query("/api/v1/hosts", {{"selector", args.selector}, {"kind", args.kind}, {"sort", args.sort}});
  print_list_pages(ctx, path, hosts_view());
  return 0;
}

int run_host_show(const host::Show& show, CommandContext& ctx) {
  // The host is looked up by its escaped path, while the files query passes the raw name as
  // matches_host.
  Json host = api::get_json(ctx.api(), host_path(show.host));
  // Asked only once the host is known: a failed lookup sends nothing more.
  Json files =
      api::get_json(ctx.api(), api::with_query("/api/v1/spec/revisions/latest/files", {{"matches_host", show.host}}));
  print_host(ctx, host, files);
  return 0;
}

int run_host_label(const host::Label& label, CommandContext& ctx) {
  // Every argument is read before anything is sent.
  Json changes = Json::object();
  // A null value in the body removes that key; the map gives the keys in sorted order, with only
  // the last change of each key.
  for (auto& [key, value] : parse_label_changes(label.labels)) {
    changes[key] = value ? Json(*value) : Json(nullptr);
  }
  const std::string path = host_path(label.host);
  // The body is sent with update_json, and what gets printed is the server's reply, not the
  // request.
  Json reply = api::update_json(ctx.api(), path, Json{{"manual_labels", std::move(changes)}});
  print_host_labels(ctx, reply);
  return 0;
}

int run_host_forget(const host::Forget& forget, CommandContext& ctx) {
  api::delete_json(ctx.api(), host_path(forget.host));
  // The message is built from the typed host, not from the delete reply.
  print_message(ctx, fmt::format("forgot host {}", forget.host));
  return 0;
}

int run_host_owner(const host::Owner& owner, CommandContext& ctx) {
  // --none, or a missing team, sends owner null, which clears the owner; the selector is sent as
  // typed and is not checked here.
  Json body{{"selector", owner.selector}, {"owner", owner.none || !owner.team ? Json(nullptr) : Json(*owner.team)}};
  Json reply = api::post_json(ctx.api(), "/api/v1/hosts/owner", body);
  print_owner_changed(ctx, reply);
  return 0;
}

}  // namespace

// An "=" anywhere is tested first, so "a-=1" sets the key "a-" and "=x" sets the empty key; only
// without one does a trailing "-" mean removal, and an empty argument or one with neither form
// throws before any request.
std::map<std::string, std::optional<std::string>> parse_label_changes(const std::vector<std::string>& labels) {
  std::map<std::string, std::optional<std::string>> changes;
  for (const std::string& label : labels) {
    // Only the first "=" splits, so "note=a=b" sets note to "a=b".
    if (std::size_t eq = label.find('='); eq != std::string::npos) {
      changes[label.substr(0, eq)] = label.substr(eq + 1);
    } else if (!label.empty() && label.back() == '-') {
      changes[label.substr(0, label.size() - 1)] = std::nullopt;
    } else {
      throw message_error(fmt::format("expected KEY=VALUE or KEY-, got {}", core::quoted_form(label)));
    }
  }
  return changes;
}

namespace {

// The arguments of `quillctl hosts`, which runs by itself.
ArgList<HostsArgs> hosts_args() {
  return {
      arg<&HostsArgs::selector>(ArgSpec::option("selector", "selector", "SELECTOR",
                                                "Selector in the short form, e.g. 'stage in (prod),!decommissioned'")),
      arg<&HostsArgs::kind>(ArgSpec::option("kind", "kind", "KIND", "Host kind (server, client, pod)")),
      arg<&HostsArgs::sort>(
          ArgSpec::option("sort", "sort", "SORT", "Order: name, kind, owner or last_seen_at; a leading '-' descends"))};
}

}  // namespace

// The rows of `quillctl host`, in the order of the grammar.
namespace host {
namespace {

// Every host subcommand takes the host as a required positional argument.
ArgSpec host_arg() { return ArgSpec::positional_arg("host", "HOST", "").require(); }

CommandSpec augment_host_command(CommandSpec command) {
  command.add(command_row<run_host_show>("show", "Labels by source, agents, matching layers", Effect::RemoteRead,
                                         {arg<&Show::host>(host_arg())}));
  // take_all gathers every remaining word as a label, and require makes at least one necessary.
  command.add(command_row<run_host_label>(
      "label", "Set (KEY=VALUE) or remove (KEY-) manual labels", Effect::RemoteWrite,
      {arg<&Label::host>(host_arg()),
       arg<&Label::labels>(ArgSpec::positional_arg("labels", "LABELS", "").take_all().require())}));
  command.add(command_row<run_host_forget>("forget", "Forget the host and revoke its agents' credentials",
                                           Effect::RemoteWrite, {arg<&Forget::host>(host_arg())}));
  // require_unless and conflicts make --team and --none exclusive and one of them required.
  command.add(command_row<run_host_owner>(
      "owner", "Set or clear the owner team of the hosts a selector matches (an admin's assignment)",
      Effect::RemoteWrite,
      {arg<&Owner::selector>(ArgSpec::option("selector", "selector", "SELECTOR", "").require()),
       arg<&Owner::team>(ArgSpec::option("team", "team", "TEAM", "Team slug").require_unless("none")),
       arg<&Owner::none>(ArgSpec::flag("none", "none", "Clear the owner").conflicts("team"))}));
  return command;
}

}  // namespace
}  // namespace host

// hosts is a leaf whose run function, effect and argument list are bound at compile time; host is
// a group whose rows augment_host_command adds.
constinit const CommandRecord kHostsCommand{"hosts", "Hosts with their labels; also the way to test a selector",
                                            Server::Called, Shape::Leaf,
                                            leaf<run_hosts, Effect::RemoteRead, hosts_args>};
constinit const CommandRecord kHostCommand{"host", "One host", Server::Called, Shape::Group,
                                           host::augment_host_command};

}  // namespace qm::commands
