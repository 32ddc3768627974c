#pragma once
// Views of secrets and of the plugin catalog, and the order of catalog
// bundle versions.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/context.h"
#include "core/agent_kind.h"
#include "core/json.h"

namespace qm::commands {

void print_secrets(CommandContext& ctx, const core::Json& reply);
void print_secret(CommandContext& ctx, const core::Json& reply);
// `name` is the secret name given on the command line.
void print_secret_written(CommandContext& ctx, const core::Json& reply, std::string_view name);
void print_secret_deliveries(CommandContext& ctx, const core::Json& reply);
void print_catalog_plugins(CommandContext& ctx, const core::Json& reply);
// `kind` and `catalog_version` are what the plugin was looked up in.
void print_catalog_plugin(CommandContext& ctx, const core::Json& plugin, core::AgentKind kind,
                          std::string_view catalog_version);

// True when `a` sorts before `b`: semantic versions by precedence and then
// build metadata; when either text is not a semantic version, byte order.
// Not a strict weak order when both kinds mix: never give it to std::sort.
bool version_less(std::string_view a, std::string_view b);
// The index of the newest version (the last one among equals), by one
// linear scan with version_less; nothing for an empty list. Always ends and
// picks one of the versions, also when the kinds of text mix.
std::optional<std::size_t> newest_version(const std::vector<std::string>& versions);

}  // namespace qm::commands
