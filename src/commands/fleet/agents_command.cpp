#include "commands/fleet/agents_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/fleet_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/value_lists.h"
#include "commands/output/table.h"

namespace qm::commands {

namespace {

std::string joined(const std::vector<std::string>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) text += ',';
    text += values[i];
  }
  return text;
}

std::optional<std::string> kind_list(const std::vector<core::AgentKind>& kinds) {
  if (kinds.empty()) return std::nullopt;
  return joined(agent_kind_names(kinds));
}

std::optional<core::AgentKind> kind_value(Matches& matches) {
  std::optional<std::string> text = matches.take_one("kind");
  return text ? parse_agent_kind(*text) : std::nullopt;
}

int run_summary(const agents::Summary& summary, CommandContext& ctx) {
  if (summary.selector) parse_selector_option(*summary.selector);
  std::optional<std::string> kind;
  if (summary.kind) kind = std::string(core::agent_kind_name(*summary.kind));
  const std::string path = api::with_query(
      "/api/v1/agents/summary", {{"group_by", joined(summary.by)}, {"selector", summary.selector}, {"kind", kind}});
  print_agents_summary(ctx, api::get_json(ctx.api(), path), summary.by);
  return 0;
}

}  // namespace

CommandSpec augment_agents_args(CommandSpec command) {
  command.args_conflict_with_subcommands = true;
  command.add(ArgSpec::option("selector", "selector", "SELECTOR", ""));
  command.add(
      ArgSpec::option("kind", "kind", "KIND", "One or more kinds, comma-separated (as --health, --sync and --version)")
          .value_list(kAgentKindNames)
          .append()
          .split_at(','));
  command.add(ArgSpec::option("health", "health", "HEALTH", ""));
  command.add(ArgSpec::option("sync", "sync", "SYNC", ""));
  command.add(ArgSpec::option("version", "version", "VERSION", ""));
  command.add(ArgSpec::option("sort", "sort", "SORT",
                              "Order: external_id, host_name, kind, health, sync, version, applied_revision or "
                              "last_seen_at; a leading '-' descends"));

  CommandSpec summary;
  summary.name = "summary";
  summary.about = "Counts grouped by health, sync, version, revisions or label keys";
  summary.add(ArgSpec::option("by", "by", "BY", "").append().split_at(',').require());
  summary.add(ArgSpec::option("selector", "selector", "SELECTOR", ""));
  summary.add(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames));
  command.add(std::move(summary));
  return command;
}

AgentsArgs agents_args_from_matches(Matches& matches) {
  AgentsArgs args;
  if (!matches.subcommand.empty()) {
    auto [name, sub] = matches.take_subcommand();
    if (name != "summary") throw matches.error(fmt::format("the subcommand '{}' wasn't recognized", name));
    agents::Summary summary;
    summary.by = sub.take_all("by");
    if (summary.by.empty()) summary.by.push_back(sub.take_required("by"));
    summary.selector = sub.take_one("selector");
    summary.kind = kind_value(sub);
    args.command = std::move(summary);
  }
  args.filter.selector = matches.take_one("selector");
  for (const std::string& name : matches.take_all("kind")) {
    if (std::optional<core::AgentKind> kind = parse_agent_kind(name)) args.filter.kind.push_back(*kind);
  }
  args.filter.health = matches.take_one("health");
  args.filter.sync = matches.take_one("sync");
  args.filter.version = matches.take_one("version");
  args.sort = matches.take_one("sort");
  return args;
}

int run_agents_command(AgentsArgs args, CommandContext& ctx) {
  if (args.command) return run_summary(std::get<agents::Summary>(*args.command), ctx);
  const AgentFilter& filter = args.filter;
  if (filter.selector) parse_selector_option(*filter.selector);  // checked, then sent as typed
  const std::string path = api::with_query("/api/v1/agents", {{"selector", filter.selector},
                                                              {"kind", kind_list(filter.kind)},
                                                              {"health", filter.health},
                                                              {"sync", filter.sync},
                                                              {"version", filter.version},
                                                              {"sort", args.sort}});
  print_agents(ctx, api::get_all_pages(ctx.api(), path));
  return 0;
}

constinit const CommandRecord kAgentsCommand =
    command_record<augment_agents_args, agents_args_from_matches, run_agents_command>("agents", "Agent instances",
                                                                                      Server::Called);

}  // namespace qm::commands
