/*
 * Chooses default versions from server replies. agents_version_summary keeps the summary group
 * with the highest count, and list_catalog_bundles collects the bundle versions of one kind and
 * lets core::newest_version pick among them. Both skip entries of the wrong shape instead of
 * failing, and both fail when nothing usable remains.
 */
#include "commands/tools/tool_versions.h"

#include <vector>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/framework/command_helpers.h"
#include "core/semver.h"

namespace qm::commands {

using core::Json;

std::optional<VersionCount> summary_group_version(const Json& group) {
  if (!group.is_object()) return std::nullopt;
  auto key = group.find("key");
  if (key == group.end() || !key->is_object()) return std::nullopt;
  auto version = key->find("version");
  // Empty versions are dropped here so they can never win; "." and ".." are non-empty and pass, to
  // be caught by reply_path_segment once chosen.
  if (version == key->end() || !version->is_string() || version->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  std::int64_t count = 0;
  if (auto it = group.find("count"); it != group.end()) {
    // JSON integers may be held signed or unsigned. A signed value, negative included, is taken as
    // is. An unsigned value above INT64_MAX, a float such as 1.5 or any other type leaves count at
    // 0.
    if (it->is_number_integer() && !it->is_number_unsigned()) {
      count = it->get<std::int64_t>();
    } else if (it->is_number_unsigned() && it->get<std::uint64_t>() <= INT64_MAX) {
      count = static_cast<std::int64_t>(it->get<std::uint64_t>());
    }
  }
  return VersionCount{count, version->get<std::string>()};
}

VersionCount pick_most_common_version(VersionCount winner, VersionCount candidate) {
  // At equal counts the greater-or-equal string wins: with 3 and 3, "1.9.0" beats "1.30.0" because
  // '9' > '3' at the third byte, whichever comes first.
  if (candidate.first > winner.first || (candidate.first == winner.first && candidate.second >= winner.second)) {
    return candidate;
  }
  return winner;
}

std::string agents_version_summary(CommandContext& ctx, core::AgentKind kind) {
  const Json reply = api::get_json(
      ctx.api(), fmt::format("/api/v1/agents/summary?kind={}&group_by=version", core::agent_kind_name(kind)));
  std::optional<VersionCount> winner;
  if (auto groups = reply.find("groups"); reply.is_object() && groups != reply.end() && groups->is_array()) {
    for (const Json& group : *groups) {
      std::optional<VersionCount> candidate = summary_group_version(group);
      if (!candidate) continue;
      // A running fold: the first usable group seeds the winner and each later one is compared
      // against it.
      winner = winner ? pick_most_common_version(std::move(*winner), std::move(*candidate)) : std::move(*candidate);
    }
  }
  if (!winner) throw no_version_agents_error(kind);
  // Only the winning version is checked, so an unusable name among the losing groups does not fail
  // the command.
  api::reply_path_segment(winner->second);
  return winner->second;
}

std::optional<std::string> agent_version_of_kind(core::AgentKind kind, const Json& item) {
  if (!item.is_object()) return std::nullopt;
  auto agent_kind = item.find("agent_kind");
  auto version = item.find("version");
  if (agent_kind == item.end() || version == item.end() || !agent_kind->is_string() || !version->is_string()) {
    return std::nullopt;
  }
  // The kind must match by its exact name. A "" version is still returned and is left for
  // newest_version to rank.
  if (agent_kind->get_ref<const std::string&>() != core::agent_kind_name(kind)) return std::nullopt;
  return version->get<std::string>();
}

std::string list_catalog_bundles(CommandContext& ctx, core::AgentKind kind) {
  const Json reply = api::get_json(ctx.api(), "/api/v1/catalog/bundles");
  std::vector<std::string> versions;
  if (auto items = reply.find("items"); reply.is_object() && items != reply.end() && items->is_array()) {
    for (const Json& item : *items) {
      if (std::optional<std::string> version = agent_version_of_kind(kind, item)) versions.push_back(*version);
    }
  }
  std::optional<std::size_t> newest = core::newest_version(versions);
  if (!newest) throw core::Error(fmt::format("no catalog bundle for {}", core::agent_kind_name(kind)));
  // newest_version yields an index into versions, so the vector must not change between that call
  // and this lookup.
  return versions[*newest];
}

}  // namespace qm::commands
