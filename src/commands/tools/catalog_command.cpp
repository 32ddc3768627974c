/*
 * Defines the catalog command group. search lists the plugins matching a query and show fetches
 * one plugin, both for an agent kind and a catalog version. When no version is given, it is the
 * newest bundle's version, asked of the server. Each handler builds an /api/v1/catalog path and
 * hands the JSON reply to the catalog views.
 */
#include "commands/tools/catalog_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/value_lists.h"
#include "commands/tools/catalog_views.h"
#include "commands/tools/tool_versions.h"

namespace qm::commands {

namespace {

core::AgentKind kind_of(std::string_view text) {
  // The parser has checked the value against the list.
  return parse_agent_kind(text).value_or(core::AgentKind::Telegraf);
}

// --version as given, or the newest bundle's version from the server.
std::string catalog_version_segment(CommandContext& ctx, const std::optional<std::string>& version,
                                    core::AgentKind kind, std::string& version_text) {
  // A user-given version goes through arg_path_segment and the server's version through
  // reply_path_segment; version_text returns the plain version, which show passes on to
  // print_catalog_plugin.
  if (version) {
    version_text = *version;
    return api::arg_path_segment(*version);
  }
  version_text = list_catalog_bundles(ctx, kind);
  return api::reply_path_segment(version_text);
}

int run_catalog_search(const CatalogSearch& search, CommandContext& ctx) {
  std::string version;
  const std::string segment = catalog_version_segment(ctx, search.version, search.kind, version);
  // The query travels as the q parameter of the plugins listing.
  const std::string path = api::with_query(
      fmt::format("/api/v1/catalog/{}/{}/plugins", core::agent_kind_name(search.kind), segment), {{"q", search.query}});
  print_catalog_plugins(ctx, api::get_json(ctx.api(), path));
  return 0;
}

int run_catalog_show(const CatalogShow& show, CommandContext& ctx) {
  // The name is split at the first dot: inputs.cpu gives section inputs and plugin cpu, while
  // a.b.c gives a and b.c.
  const std::size_t dot = show.plugin.find('.');
  // This is thrown before the version lookup, so a name without a dot sends no request.
  if (dot == std::string::npos) throw plugin_name_error();
  const std::string section = api::arg_path_segment(show.plugin.substr(0, dot));
  const std::string plugin = api::arg_path_segment(show.plugin.substr(dot + 1));
  std::string version;
  const std::string segment = catalog_version_segment(ctx, show.version, show.kind, version);
  const std::string path =
      fmt::format("/api/v1/catalog/{}/{}/plugins/{}/{}", core::agent_kind_name(show.kind), segment, section, plugin);
  print_catalog_plugin(ctx, api::get_json(ctx.api(), path), show.kind, version);
  return 0;
}

CommandSpec augment_catalog_command(CommandSpec command) {
  command.add(command_row<run_catalog_search>(
      "search", "Search plugins", Effect::RemoteRead,
      {arg<&CatalogSearch::query>(ArgSpec::positional_arg("query", "QUERY", "").require()),
       arg<&CatalogSearch::kind>(
           ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames).default_to("telegraf"), kind_of),
       arg<&CatalogSearch::version>(ArgSpec::option("version", "version", "VERSION", ""))}));
  command.add(command_row<run_catalog_show>(
      "show", "A plugin: options, schema, sample and docs", Effect::RemoteRead,
      {arg<&CatalogShow::kind>(ArgSpec::positional_arg("kind", "KIND", "").value_list(kAgentKindNames).require(),
                               kind_of),
       arg<&CatalogShow::plugin>(
           ArgSpec::positional_arg("plugin", "PLUGIN", "SECTION.PLUGIN, e.g. inputs.cpu").require()),
       arg<&CatalogShow::version>(ArgSpec::option("version", "version", "VERSION", ""))}));
  return command;
}

}  // namespace

// A group whose subcommands are added by augment_catalog_command.
constinit const CommandRecord kCatalogCommand{"catalog", "Plugins and options of the catalog", Server::Called,
                                              Shape::Group, augment_catalog_command};

}  // namespace qm::commands
