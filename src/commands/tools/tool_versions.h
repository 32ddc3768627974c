#pragma once
// The versions the local tools use when none is given: the most common
// agent version of a kind (telegraf-parse, vector-vrl) and the newest
// catalog bundle of a kind (catalog).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/framework/context.h"
#include "core/agent_kind.h"
#include "core/json.h"

namespace qm::commands {

using VersionCount = std::pair<std::int64_t, std::string>;  // count, version

// One group of the agents summary: its "key"."version" (a non-empty string)
// with its "count" (0 when missing, not an integer or out of range).
std::optional<VersionCount> summary_group_version(const core::Json& group);
// The winner of two candidates: the greater count; at equal counts the
// greater or equal version text (byte order), so the later one wins ties.
VersionCount pick_most_common_version(VersionCount winner, VersionCount candidate);

// GET /api/v1/agents/summary?kind={kind}&group_by=version: the most common
// version. No usable group: the UsageError "no {kind} agents to take the
// version from; give --version". The version comes from the server, so one
// that cannot be a path segment ("", ".", "..") is an error.
std::string agents_version_summary(CommandContext& ctx, core::AgentKind kind);

// An item's "version" when its "agent_kind" names the kind.
std::optional<std::string> agent_version_of_kind(core::AgentKind kind, const core::Json& item);

// GET /api/v1/catalog/bundles: the newest bundle version of the kind
// (semantic versions by precedence, other texts by bytes), or the error
// "no catalog bundle for {kind}".
std::string list_catalog_bundles(CommandContext& ctx, core::AgentKind kind);

}  // namespace qm::commands
