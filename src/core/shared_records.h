#pragma once
// Small records that leave the client as JSON, and two list filters.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/agent_kind.h"
#include "core/json.h"

namespace qm::core {

struct TypedValue {
  std::uint32_t line = 0;    // line of the generated script, from 1
  std::string selector;      // the element selector as written in the script
  std::uint64_t length = 0;  // characters (Unicode scalar values) typed
};

struct Viewport {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Viewport&) const = default;
};

Json typed_value_to_json(const TypedValue& value);
Json viewport_to_json(const Viewport& viewport);

// Keeps, in place and in order, the items whose "kind" string equals the
// kind's name; with no kind the list stays whole.
void filter_agents_by_kind(std::vector<Json>& items, std::optional<AgentKind> kind);
// Removes, in place, the items whose "result" is exactly the string "passed".
void drop_passed_runs(std::vector<Json>& items);
// Whether drop_passed_runs removes the item.
bool is_passed_run(const Json& item);

}  // namespace qm::core
