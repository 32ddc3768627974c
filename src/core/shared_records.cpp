/*
 * Builds JSON objects for typed-value and viewport records, and filters lists of JSON items in
 * place. The filters use std::erase_if, which keeps the survivors in their order. Items that are
 * not objects, or whose field is missing or not a string, are treated the same way as a mismatch.
 */
#include "core/shared_records.h"

#include <algorithm>

namespace qm::core {

Json typed_value_to_json(const TypedValue& value) {
  Json object = Json::object();
  object["line"] = value.line;
  object["selector"] = value.selector;
  object["length"] = value.length;
  return object;
}

Json viewport_to_json(const Viewport& viewport) {
  Json object = Json::object();
  object["width"] = viewport.width;
  object["height"] = viewport.height;
  return object;
}

void filter_agents_by_kind(std::vector<Json>& items, std::optional<AgentKind> kind) {
  if (!kind) return;
  std::string_view name = agent_kind_name(*kind);
  // Removed: non-objects, items without a string "kind", and any kind whose name differs even in
  // case alone.
  std::erase_if(items, [name](const Json& item) {
    if (!item.is_object()) return true;
    auto it = item.find("kind");
    return it == item.end() || !it->is_string() || it->get_ref<const std::string&>() != name;
  });
}

bool is_passed_run(const Json& item) {
  if (!item.is_object()) return false;
  auto it = item.find("result");
  // Only the exact, case-sensitive string "passed" inside an object counts.
  return it != item.end() && it->is_string() && it->get_ref<const std::string&>() == "passed";
}

void drop_passed_runs(std::vector<Json>& items) { std::erase_if(items, is_passed_run); }

}  // namespace qm::core
