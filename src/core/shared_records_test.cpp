/*
 * Tests the JSON forms of the shared records and the two in-place list filters. Compact output
 * lists keys in sorted order. The items helper turns a JSON array literal into a vector so each
 * filter can be run on a fresh copy.
 */
#include "core/shared_records.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

TEST(SharedRecords, JsonForms) {
  // Three characters of four bytes each: the length counts characters.
  TypedValue typed{3, "#name", 3};
  EXPECT_EQ(to_compact_json(typed_value_to_json(typed)), R"({"length":3,"line":3,"selector":"#name"})");
  EXPECT_EQ(to_compact_json(viewport_to_json(Viewport{0, 720})), R"({"height":720,"width":0})");
}

std::vector<Json> items(const char* json) {
  Json array = Json::parse(json);
  // Copies the array's elements into a vector.
  return {array.begin(), array.end()};
}

TEST(SharedRecords, FilterAgentsByKind) {
  const char* list = R"([{"id": 1, "kind": "telegraf"}, {"id": 2, "kind": "Telegraf"}, {"id": 3},
                        {"id": 4, "kind": 5}, {"id": 5, "kind": "vector"}, 7, {"id": 6, "kind": "telegraf"}])";
  std::vector<Json> all = items(list);
  // With no kind the list is untouched, including the bare number item.
  filter_agents_by_kind(all, std::nullopt);
  EXPECT_EQ(all.size(), 7u);
  std::vector<Json> telegraf = items(list);
  // Dropped here: the differently cased kind, the item with no kind, the numeric kind, the other
  // kind and the non-object.
  filter_agents_by_kind(telegraf, AgentKind::Telegraf);
  EXPECT_EQ(to_compact_json(Json(telegraf)), R"([{"id":1,"kind":"telegraf"},{"id":6,"kind":"telegraf"}])");
  std::vector<Json> elastic = items(R"([{"kind": "elastic-agent"}, {"kind": "quillmesh-agent"}])");
  filter_agents_by_kind(elastic, AgentKind::ElasticAgent);
  EXPECT_EQ(to_compact_json(Json(elastic)), R"([{"kind":"elastic-agent"}])");
}

TEST(SharedRecords, DropPassedRuns) {
  std::vector<Json> runs = items(R"([{"id": 1, "result": "failed"}, {"id": 2, "result": "passed"},
      {"id": 3, "result": null}, {"id": 4}, {"id": 5, "result": "Passed"}, "passed", {"id": 6, "result": 1}])");
  // Kept: other results, null, a missing result, "Passed" in different case, a bare "passed"
  // string that is not an object, and a numeric result.
  drop_passed_runs(runs);
  EXPECT_EQ(
      to_compact_json(Json(runs)),
      R"([{"id":1,"result":"failed"},{"id":3,"result":null},{"id":4},{"id":5,"result":"Passed"},"passed",{"id":6,"result":1}])");
}

}  // namespace
}  // namespace qm::core
