/*
 * Tests the dotted-key helpers on expansion, merging, empty segments and arrays, then take and put
 * on paths that do or do not lead through tables. A last test renders a Route through
 * render_spec_file, checking that nulls vanish silently, that findings become warnings, and that a
 * top-level array throws.
 */
#include "importers/beats_tree.h"

#include <gtest/gtest.h>

#include "importers/spec_render.h"
#include "importers/test_support.h"

namespace qm::importers {
namespace {

using core::Json;
using testing::error_of;

TEST(BeatsTree, DottedKeysExpand) {
  EXPECT_EQ(normalize_dotted_keys(Json{{"a.b", 1}, {"a", {{"c", 2}}}}), (Json{{"a", {{"b", 1}, {"c", 2}}}}));
  EXPECT_EQ(normalize_dotted_keys(Json{{"a", "x"}, {"a.b", 1}}), (Json{{"a", {{"b", 1}}}}));
  // "filebeat" is visited before "filebeat.inputs", so the dotted key's 2 replaces the nested 1.
  EXPECT_EQ(normalize_dotted_keys(Json{{"filebeat", {{"inputs", 1}}}, {"filebeat.inputs", 2}}),
            (Json{{"filebeat", {{"inputs", 2}}}}));
  // "a..b." splits into "a", "", "b" and "", each empty segment becoming an empty key.
  EXPECT_EQ(normalize_dotted_keys(Json{{"a..b.", 1}}), (Json{{"a", {{"", {{"b", {{"", 1}}}}}}}}));
  EXPECT_EQ(normalize_dotted_keys(Json::array({Json{{"x.y", 1}}, 5})), Json::array({Json{{"x", {{"y", 1}}}}, 5}));
}

TEST(BeatsTree, TakeAndPut) {
  Json table{{"a", {{"b", 1}}}, {"s", "x"}};
  EXPECT_EQ(take_dotted(table, "a.b"), Json(1));
  // Taking b empties a, so a is removed as well.
  EXPECT_EQ(table, (Json{{"s", "x"}}));
  // "s" holds a string, not a table, so the path leads nowhere and the table stays as it was.
  EXPECT_EQ(take_dotted(table, "s.b"), std::nullopt);
  EXPECT_EQ(take_dotted(table, "missing"), std::nullopt);
  EXPECT_EQ(table, (Json{{"s", "x"}}));

  Json output{{"ssl", "x"}, {"n", nullptr}};
  put_dotted(output, "ssl.key_passphrase", Json(1));
  put_dotted(output, "n.key", Json(1));
  // Both values are discarded: ssl is a string and n is null, neither a table.
  EXPECT_EQ(output, (Json{{"ssl", "x"}, {"n", nullptr}}));
  put_dotted(output, "sasl.password", Json(2));
  put_dotted(output, "token", Json(3));
  // The missing sasl is created as a table to hold password.
  EXPECT_EQ(output, (Json{{"ssl", "x"}, {"n", nullptr}, {"sasl", {{"password", 2}}}, {"token", 3}}));
}

TEST(SpecRender, NullsGoAndFindingsBecomeWarnings) {
  std::vector<std::string> warnings;
  const Json route{{"apiVersion", "v1alpha1"},
                   {"kind", "Route"},
                   {"metadata", {{"name", "imported-x"}, {"owner", "admins"}, {"description", nullptr}}},
                   {"spec",
                    {{"agentKind", "elastic-agent"},
                     {"usableBy", {{"teams", {"admins"}}}},
                     {"output", {{"type", "kafka"}, {"hosts", {"k:9092", nullptr}}}}}}};
  const std::string content = render_spec_file("routes/imported-x.toml", route, warnings);
  // The null description and the null host are dropped without any warning.
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_NE(content.find("hosts = [\"k:9092\"]"), std::string::npos) << content;
  EXPECT_EQ(content.find("description"), std::string::npos) << content;

  const std::string refused = render_spec_file("routes/x.toml", Json{{"kind", "Route"}}, warnings);
  // The rendered text keeps only kind while the findings about the missing members land in
  // warnings.
  EXPECT_EQ(refused, "kind = \"Route\"\n");
  EXPECT_FALSE(warnings.empty());
  // A TOML document must be a table, so an array makes render_spec_file throw with this message.
  EXPECT_EQ(error_of([&] { render_spec_file("a.toml", Json::array(), warnings); }),
            "not representable as TOML: a TOML document is a table, not array");
}

}  // namespace
}  // namespace qm::importers
