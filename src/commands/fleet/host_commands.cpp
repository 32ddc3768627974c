#include "commands/fleet/host_commands.h"

#include <fmt/format.h>

#include "api/request.h"
#include "commands/fleet/agent_paths.h"
#include "commands/fleet/fleet_views.h"
#include "commands/framework/command_helpers.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

ArgSpec host_arg() { return ArgSpec::positional_arg("host", "HOST", "").require(); }

std::string host_path(std::string_view host) { return "/api/v1/hosts/" + api::arg_path_segment(host); }

int show_host(const host::Show& show, CommandContext& ctx) {
  Json host = api::get_json(ctx.api(), host_path(show.host));
  // Asked only once the host is known: a failed lookup sends nothing more.
  Json files =
      api::get_json(ctx.api(), api::with_query("/api/v1/spec/revisions/latest/files", {{"matches_host", show.host}}));
  print_host(ctx, host, files);
  return 0;
}

int label_host(const host::Label& label, CommandContext& ctx) {
  // Every argument is read before anything is sent.
  Json changes = Json::object();
  for (auto& [key, value] : parse_label_changes(label.labels)) {
    changes[key] = value ? Json(*value) : Json(nullptr);
  }
  const std::string path = host_path(label.host);
  Json reply = api::update_json(ctx.api(), path, Json{{"manual_labels", std::move(changes)}});
  print_host_labels(ctx, reply);
  return 0;
}

int forget_host(const host::Forget& forget, CommandContext& ctx) {
  api::delete_json(ctx.api(), host_path(forget.host));
  print_message(ctx, fmt::format("forgot host {}", forget.host));
  return 0;
}

int set_owner(const host::Owner& owner, CommandContext& ctx) {
  Json body{{"selector", owner.selector}, {"owner", owner.none || !owner.team ? Json(nullptr) : Json(*owner.team)}};
  Json reply = api::post_json(ctx.api(), "/api/v1/hosts/owner", body);
  print_owner_changed(ctx, reply);
  return 0;
}

}  // namespace

CommandSpec augment_hosts_args(CommandSpec command) {
  command.add(ArgSpec::option("selector", "selector", "SELECTOR",
                              "Selector in the short form, e.g. 'stage in (prod),!decommissioned'"));
  command.add(ArgSpec::option("kind", "kind", "KIND", "Host kind (server, client, pod)"));
  command.add(
      ArgSpec::option("sort", "sort", "SORT", "Order: name, kind, owner or last_seen_at; a leading '-' descends"));
  return command;
}

HostsArgs hosts_args_from_matches(Matches& matches) {
  HostsArgs args;
  args.selector = matches.take_one("selector");
  args.kind = matches.take_one("kind");
  args.sort = matches.take_one("sort");
  return args;
}

CommandSpec augment_host_command(CommandSpec command) {
  CommandSpec show = subcommand_spec("show", "Labels by source, agents, matching layers");
  show.add(host_arg());
  CommandSpec label = subcommand_spec("label", "Set (KEY=VALUE) or remove (KEY-) manual labels");
  label.add(host_arg());
  label.add(ArgSpec::positional_arg("labels", "LABELS", "").take_all().require());
  CommandSpec forget = subcommand_spec("forget", "Forget the host and revoke its agents' credentials");
  forget.add(host_arg());
  CommandSpec owner =
      subcommand_spec("owner", "Set or clear the owner team of the hosts a selector matches (an admin's assignment)");
  owner.add(ArgSpec::option("selector", "selector", "SELECTOR", "").require());
  owner.add(ArgSpec::option("team", "team", "TEAM", "Team slug").require_unless("none"));
  owner.add(ArgSpec::flag("none", "none", "Clear the owner").conflicts("team"));
  command.add(std::move(show));
  command.add(std::move(label));
  command.add(std::move(forget));
  command.add(std::move(owner));
  return command;
}

HostCommand host_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "show") return host::Show{sub.take_required("host")};
  if (name == "label") {
    host::Label label{sub.take_required("host"), sub.take_all("labels")};
    if (label.labels.empty()) label.labels.push_back(sub.take_required("labels"));
    return label;
  }
  if (name == "forget") return host::Forget{sub.take_required("host")};
  if (name == "owner") {
    host::Owner owner;
    owner.selector = sub.take_required("selector");
    owner.team = sub.take_one("team");
    owner.none = sub.flag("none");
    return owner;
  }
  throw matches.error(fmt::format("the subcommand '{}' wasn't recognized", name));
}

std::map<std::string, std::optional<std::string>> parse_label_changes(const std::vector<std::string>& labels) {
  std::map<std::string, std::optional<std::string>> changes;
  for (const std::string& label : labels) {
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

int run_hosts_command(HostsArgs args, CommandContext& ctx) {
  if (args.selector) parse_selector_option(*args.selector);  // checked, then sent as typed
  const std::string path =
      api::with_query("/api/v1/hosts", {{"selector", args.selector}, {"kind", args.kind}, {"sort", args.sort}});
  print_hosts(ctx, api::get_all_pages(ctx.api(), path));
  return 0;
}

int run_host_command(HostCommand command, CommandContext& ctx) {
  return std::visit(
      [&](const auto& variant) -> int {
        using T = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<T, host::Show>) return show_host(variant, ctx);
        if constexpr (std::is_same_v<T, host::Label>) return label_host(variant, ctx);
        if constexpr (std::is_same_v<T, host::Forget>) return forget_host(variant, ctx);
        if constexpr (std::is_same_v<T, host::Owner>) return set_owner(variant, ctx);
      },
      command);
}

constinit const CommandRecord kHostsCommand =
    command_record<augment_hosts_args, hosts_args_from_matches, run_hosts_command>(
        "hosts", "Hosts with their labels; also the way to test a selector", Server::Called);
constinit const CommandRecord kHostCommand =
    command_record<augment_host_command, host_command_from_matches, run_host_command>("host", "One host",
                                                                                      Server::Called, Shape::Group);

}  // namespace qm::commands
