#pragma once
// `quillctl catalog search QUERY [--kind KIND] [--version V]` and
// `quillctl catalog show KIND SECTION.PLUGIN [--version V]`: the server's
// plugin catalog. Without --version the newest catalog bundle of the kind
// gives the version. PLUGIN is split at its first "."; without one it is
// the UsageError "expected SECTION.PLUGIN, e.g. inputs.cpu", before any
// request.
#include <optional>
#include <string>

#include "commands/framework/command_record.h"
#include "core/agent_kind.h"

namespace qm::commands {

struct CatalogSearch {
  std::string query;
  core::AgentKind kind = core::AgentKind::Telegraf;  // --kind, telegraf when left out
  std::optional<std::string> version;
};

struct CatalogShow {
  core::AgentKind kind = core::AgentKind::Telegraf;
  std::string plugin;  // SECTION.PLUGIN
  std::optional<std::string> version;
};

extern const CommandRecord kCatalogCommand;

}  // namespace qm::commands
