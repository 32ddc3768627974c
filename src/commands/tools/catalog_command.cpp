#include "commands/tools/catalog_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/framework/command_helpers.h"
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
  if (version) {
    version_text = *version;
    return api::arg_path_segment(*version);
  }
  version_text = list_catalog_bundles(ctx, kind);
  return api::reply_path_segment(version_text);
}

int run_search(const CatalogSearch& search, CommandContext& ctx) {
  std::string version;
  const std::string segment = catalog_version_segment(ctx, search.version, search.kind, version);
  const std::string path = api::with_query(
      fmt::format("/api/v1/catalog/{}/{}/plugins", core::agent_kind_name(search.kind), segment), {{"q", search.query}});
  print_catalog_plugins(ctx, api::get_json(ctx.api(), path));
  return 0;
}

int run_show(const CatalogShow& show, CommandContext& ctx) {
  const std::size_t dot = show.plugin.find('.');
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

}  // namespace

CommandSpec augment_catalog_command(CommandSpec command) {
  CommandSpec search;
  search.name = "search";
  search.about = "Search plugins";
  search.add(ArgSpec::positional_arg("query", "QUERY", "").require());
  search.add(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames).default_to("telegraf"));
  search.add(ArgSpec::option("version", "version", "VERSION", ""));
  CommandSpec show;
  show.name = "show";
  show.about = "A plugin: options, schema, sample and docs";
  show.add(ArgSpec::positional_arg("kind", "KIND", "").value_list(kAgentKindNames).require());
  show.add(ArgSpec::positional_arg("plugin", "PLUGIN", "SECTION.PLUGIN, e.g. inputs.cpu").require());
  show.add(ArgSpec::option("version", "version", "VERSION", ""));
  command.add(std::move(search));
  command.add(std::move(show));
  return command;
}

CatalogCommand catalog_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "search") {
    CatalogSearch search;
    search.query = sub.take_required("query");
    search.kind = kind_of(sub.take_one("kind").value_or("telegraf"));
    search.version = sub.take_one("version");
    return search;
  }
  if (name == "show") {
    CatalogShow show;
    show.kind = kind_of(sub.take_required("kind"));
    show.plugin = sub.take_required("plugin");
    show.version = sub.take_one("version");
    return show;
  }
  throw matches.error("unrecognized subcommand '" + name + "'");
}

int run_catalog_command(CatalogCommand command, CommandContext& ctx) {
  if (const auto* search = std::get_if<CatalogSearch>(&command)) return run_search(*search, ctx);
  return run_show(std::get<CatalogShow>(command), ctx);
}

constinit const CommandRecord kCatalogCommand =
    command_record<augment_catalog_command, catalog_command_from_matches, run_catalog_command>(
        "catalog", "Plugins and options of the catalog", Server::Called, Shape::Group);

}  // namespace qm::commands
