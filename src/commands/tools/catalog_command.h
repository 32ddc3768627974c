#pragma once
// `quillctl catalog search QUERY [--kind KIND] [--version V]` and
// `quillctl catalog show KIND SECTION.PLUGIN [--version V]`: the server's
// plugin catalog. Without --version the newest catalog bundle of the kind
// gives the version. PLUGIN is split at its first "."; without one it is
// the UsageError "expected SECTION.PLUGIN, e.g. inputs.cpu", before any
// request.
#include <optional>
#include <string>
#include <variant>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"
#include "commands/framework/command_record.h"
#include "commands/framework/context.h"
#include "core/agent_kind.h"

namespace qm::commands {

struct CatalogSearch {
  std::string query;
  core::AgentKind kind = core::AgentKind::Telegraf;
  std::optional<std::string> version;
};

struct CatalogShow {
  core::AgentKind kind = core::AgentKind::Telegraf;
  std::string plugin;  // SECTION.PLUGIN
  std::optional<std::string> version;
};

using CatalogCommand = std::variant<CatalogSearch, CatalogShow>;

CommandSpec augment_catalog_command(CommandSpec command);
CatalogCommand catalog_command_from_matches(Matches& matches);
int run_catalog_command(CatalogCommand command, CommandContext& ctx);

extern const CommandRecord kCatalogCommand;

}  // namespace qm::commands
