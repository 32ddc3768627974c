/*
 * Tests the default-version choices against a scripted transport. Each check uses a TestContext
 * whose transport answers the summary or bundles GET with the given JSON, then compares the chosen
 * version or the error raised. The cases trace the tie rule on byte order, counts of odd types,
 * malformed groups, the usage error when no group is usable, and the plain error when no bundle of
 * a kind exists.
 */
#include "commands/tools/tool_versions.h"

#include <gtest/gtest.h>

#include "commands/testing/test_context.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::TestContext;

constexpr char kSummary[] = "/api/v1/agents/summary?kind=telegraf&group_by=version";

// Builds one summary group. Version and count are Json so that cases can pass wrong types, null or
// floats.
Json group(const Json& version, const Json& count) { return Json{{"key", {{"version", version}}}, {"count", count}}; }

TEST(AgentsVersionSummary, MostCommonVersion) {
  struct Case {
    const char* name;
    Json groups;
    const char* version;
  };
  // At equal counts "1.9.0" beats "1.30.0" because the comparison is on bytes, not semantic
  // precedence. "1.2" is a prefix of "1.2.0" and so the smaller text. In the count case, "3.0"
  // keeps -4 while the others count 0, and "4.0" is the greatest text among them.
  const Case cases[] = {
      {"most agents", Json::array({group("1.29.0", 2), group("1.30.0", 5), group("1.28.0", 1)}), "1.30.0"},
      {"equal counts: the greater text, 1.9.0 over 1.30.0", Json::array({group("1.30.0", 3), group("1.9.0", 3)}),
       "1.9.0"},
      {"equal counts either way round", Json::array({group("1.9.0", 3), group("1.30.0", 3)}), "1.9.0"},
      {"a prefix is the smaller text", Json::array({group("1.2", 1), group("1.2.0", 1)}), "1.2.0"},
      {"count missing, negative or not an integer counts as 0",
       Json::array({group("2.0", Json()), group("1.0", 0), group("3.0", -4), group("4.0", 1.5)}), "4.0"},
      {"unusable groups skipped",
       Json::array({Json{{"count", 9}}, group("", 9), group(5, 9), Json("x"), group("1.0.0", 1)}), "1.0.0"},
  };
  // Each case gets a fresh context, so one case's scripted reply cannot answer another's request.
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Get, kSummary, 200, Json{{"groups", c.groups}});
    EXPECT_EQ(agents_version_summary(t.ctx, core::AgentKind::Telegraf), c.version) << c.name;
  }
}

TEST(AgentsVersionSummary, NoCandidateIsAUsageError) {
  // Three ways to have no usable group: no groups member, groups that is not an array, and a
  // single group with an empty version.
  for (const Json& reply : {Json::object(), Json{{"groups", "x"}}, Json{{"groups", Json::array({group("", 3)})}}}) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Get, "/api/v1/agents/summary?kind=vector&group_by=version", 200, reply);
    try {
      agents_version_summary(t.ctx, core::AgentKind::Vector);
      ADD_FAILURE() << reply.dump();
    } catch (const core::UsageError& error) {
      EXPECT_EQ(error.message(), "no vector agents to take the version from; give --version");
    }
  }
}

TEST(AgentsVersionSummary, VersionThatIsNoPathSegment) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, kSummary, 200, Json{{"groups", Json::array({group("..", 3)})}});
  // ".." is a non-empty string, so it wins as the only group, and the error comes from the
  // path-segment check after the choice.
  EXPECT_THROW(agents_version_summary(t.ctx, core::AgentKind::Telegraf), core::Error);
}

TEST(CatalogBundles, NewestOfTheKind) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/bundles", 200,
                          Json{{"items", Json::array({
                                             Json{{"agent_kind", "telegraf"}, {"version", "1.9.0"}},
                                             Json{{"agent_kind", "telegraf"}, {"version", "1.30.0"}},
                                             Json{{"agent_kind", "telegraf"}, {"version", "1.30.0-rc.1"}},
                                             Json{{"agent_kind", "vector"}, {"version", "9.0.0"}},
                                             Json{{"agent_kind", "telegraf"}, {"version", 2}},
                                         })}});
  // 1.30.0 outranks 1.9.0 and its own release candidate; the item whose version is the number 2 is
  // skipped, and the vector item belongs to the other kind.
  EXPECT_EQ(list_catalog_bundles(t.ctx, core::AgentKind::Telegraf), "1.30.0");
  EXPECT_EQ(list_catalog_bundles(t.ctx, core::AgentKind::Vector), "9.0.0");
  // UsageError is caught before core::Error so the test can tell a usage error from the plain
  // error it expects.
  try {
    list_catalog_bundles(t.ctx, core::AgentKind::ElasticAgent);
    FAIL() << "no error";
  } catch (const core::UsageError&) {
    FAIL() << "a plain error, not a usage error";
  } catch (const core::Error& error) {
    EXPECT_EQ(std::string(error.what()), "no catalog bundle for elastic-agent");
  }
  // Three calls make three requests: the bundle list is fetched again on each call.
  EXPECT_EQ(t.transport->request_lines().size(), 3u);
}

TEST(CatalogBundles, VersionOfKind) {
  // An empty version is returned as is; only the kind, the presence of both members and their
  // string type are checked.
  EXPECT_EQ(agent_version_of_kind(core::AgentKind::Vector, Json{{"agent_kind", "vector"}, {"version", ""}}), "");
  EXPECT_FALSE(agent_version_of_kind(core::AgentKind::Vector, Json{{"agent_kind", "telegraf"}, {"version", "1"}}));
  EXPECT_FALSE(agent_version_of_kind(core::AgentKind::Vector, Json{{"version", "1"}}));
  EXPECT_FALSE(agent_version_of_kind(core::AgentKind::Vector, Json::array()));
}

}  // namespace
}  // namespace qm::commands
