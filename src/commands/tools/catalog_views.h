#pragma once
// Views of the plugin catalog: the plugins a search finds, and one plugin
// with its options, schema and sample.
#include <string_view>

#include "commands/framework/context.h"
#include "core/agent_kind.h"
#include "core/json.h"

namespace qm::commands {

// The reply's "items" as a table: SECTION, PLUGIN, SINCE, DEPRECATED,
// DESCRIPTION.
void print_catalog_plugins(CommandContext& ctx, const core::Json& reply);
// The plugin's fields, then its schema's properties as an options table
// (OPTION, TYPE, REQUIRED, DEFAULT, first line of DESCRIPTION) and its
// sample, each when present. `kind` and `catalog_version` are what the
// plugin was looked up in.
void print_catalog_plugin(CommandContext& ctx, const core::Json& plugin, core::AgentKind kind,
                          std::string_view catalog_version);

}  // namespace qm::commands
