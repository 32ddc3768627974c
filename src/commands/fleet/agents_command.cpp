/*
 * Defines the `agents` command: its filtered listing and its `summary` subcommand. The argument
 * specs bind each option to a field of AgentsArgs or agents::Summary. The run functions turn those
 * fields into a query on the agents path and print the result with the fleet views. kAgentsCommand
 * registers the command, and augment_agents_command attaches the listing and the subcommand to it.
 */
#include "commands/fleet/agents_command.h"

#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/agent_args.h"
#include "commands/fleet/fleet_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/value_lists.h"
#include "commands/output/table.h"
#include "core/text.h"

namespace qm::commands {

namespace {

// No kinds gives an empty optional rather than an empty string, so the query gets no kind value;
// two kinds give "a,b" by their names.
std::optional<std::string> kind_list(const std::vector<core::AgentKind>& kinds) {
  if (kinds.empty()) return std::nullopt;
  return core::join(agent_kind_names(kinds), ",");
}

int run_agents(const AgentsArgs& args, CommandContext& ctx) {
  const AgentFilter& filter = args.filter;
  if (filter.selector) parse_selector_option(*filter.selector);  // checked, then sent as typed
  // The sort text goes out unchecked, with any leading '-' for descending order left to the
  // server.
  const std::string path = api::with_query("/api/v1/agents", {{"selector", filter.selector},
                                                              {"kind", kind_list(filter.kind)},
                                                              {"health", filter.health},
                                                              {"sync", filter.sync},
                                                              {"version", filter.version},
                                                              {"sort", args.sort}});
  // The listing hands its path to print_list_pages with the agents view, while the summary below
  // fetches a single reply with get_json itself.
  print_list_pages(ctx, path, agents_view());
  return 0;
}

int run_agents_summary(const agents::Summary& summary, CommandContext& ctx) {
  if (summary.selector) parse_selector_option(*summary.selector);
  std::optional<std::string> kind;
  // The summary takes a single kind, unlike the listing, so its name is sent as it stands.
  if (summary.kind) kind = std::string(core::agent_kind_name(*summary.kind));
  const std::string path =
      api::with_query("/api/v1/agents/summary",
                      {{"group_by", core::join(summary.by, ",")}, {"selector", summary.selector}, {"kind", kind}});
  print_agents_summary(ctx, api::get_json(ctx.api(), path), summary.by);
  return 0;
}

ArgList<AgentsArgs> agents_args() {
  // The filter options fill the nested AgentFilter through part. Only --kind is checked against
  // kAgentKindNames and converted with agent_kind_value; it also accepts repeated use and comma
  // lists. The other filters are sent as typed.
  return {part<&AgentsArgs::filter>(
              {arg<&AgentFilter::selector>(ArgSpec::option("selector", "selector", "SELECTOR", "")),
               arg<&AgentFilter::kind>(ArgSpec::option("kind", "kind", "KIND",
                                                       "One or more kinds, comma-separated (as --health, --sync and "
                                                       "--version)")
                                           .value_list(kAgentKindNames)
                                           .append()
                                           .split_at(','),
                                       agent_kind_value),
               arg<&AgentFilter::health>(ArgSpec::option("health", "health", "HEALTH", "")),
               arg<&AgentFilter::sync>(ArgSpec::option("sync", "sync", "SYNC", "")),
               arg<&AgentFilter::version>(ArgSpec::option("version", "version", "VERSION", ""))}),
          arg<&AgentsArgs::sort>(ArgSpec::option("sort", "sort", "SORT",
                                                 "Order: external_id, host_name, kind, health, sync, version, "
                                                 "applied_revision or last_seen_at; a leading '-' descends"))};
}

// `agents` lists by itself; `agents summary` counts.
CommandSpec augment_agents_command(CommandSpec command) {
  command = bind_row<run_agents>(std::move(command), Effect::RemoteRead, agents_args());
  // The listing's own options and the `summary` subcommand are not taken together on one command
  // line.
  command.args_conflict_with_subcommands = true;
  using agents::Summary;
  command.add(command_row<run_agents_summary>(
      "summary", "Counts grouped by health, sync, version, revisions or label keys", Effect::RemoteRead,
      {arg<&Summary::by>(ArgSpec::option("by", "by", "BY", "").append().split_at(',').require()),
       arg<&Summary::selector>(ArgSpec::option("selector", "selector", "SELECTOR", "")),
       arg<&Summary::kind>(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames),
                           agent_kind_value)}));
  return command;
}

}  // namespace

// constinit makes this record initialised at compile time, so it exists before any dynamic
// initialisation that reads it.
constinit const CommandRecord kAgentsCommand{"agents", "Agent instances", Server::Called, Shape::Leaf,
                                             augment_agents_command};

}  // namespace qm::commands
