#include "commands/tools/catalog_command.h"

#include <gtest/gtest.h>

#include "commands/testing/test_context.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::TestContext;

const Json kBundles = Json{{"items", Json::array({Json{{"agent_kind", "telegraf"}, {"version", "1.30.0"}},
                                                  Json{{"agent_kind", "telegraf"}, {"version", "1.9.0"}}})}};

TEST(CatalogCommand, SearchUsesTheNewestBundleAndPrintsThePlugins) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/bundles", 200, kBundles);
  t.transport->reply_json(
      HttpMethod::Get, "/api/v1/catalog/telegraf/1.30.0/plugins?q=disk+io", 200,
      Json{{"items",
            Json::array({Json{
                {"section", "inputs"}, {"plugin", "diskio"}, {"since", "0.10.0"}, {"description", "Disk IO"}}})}});
  EXPECT_EQ(run_catalog_command(CatalogSearch{"disk io", core::AgentKind::Telegraf, std::nullopt}, t.ctx), 0);
  EXPECT_EQ(t.out->text,
            "SECTION  PLUGIN  SINCE   DEPRECATED  DESCRIPTION\n"
            "inputs   diskio  0.10.0  -           Disk IO\n");
}

TEST(CatalogCommand, SearchWithVersionAndEmptyQuery) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/vector/1.0%2Brc%2F1/plugins?q=", 200,
                          Json{{"items", Json::array()}});
  t.ctx.json = true;
  EXPECT_EQ(run_catalog_command(CatalogSearch{"", core::AgentKind::Vector, "1.0+rc/1"}, t.ctx), 0);
  EXPECT_EQ(t.transport->request_lines(),
            std::vector<std::string>{"GET /api/v1/catalog/vector/1.0%2Brc%2F1/plugins?q="});
  EXPECT_EQ(t.out->text, "{\n  \"items\": []\n}\n");
}

TEST(CatalogCommand, ShowSplitsAtTheFirstDot) {
  TestContext t;
  t.ctx.json = true;
  const Json plugin = Json{{"section", "inputs"}, {"plugin", "a.b"}};
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/telegraf/1.30.0/plugins/inputs/a.b", 200, plugin);
  EXPECT_EQ(run_catalog_command(CatalogShow{core::AgentKind::Telegraf, "inputs.a.b", "1.30.0"}, t.ctx), 0);
  EXPECT_EQ(t.out->text, "{\n  \"plugin\": \"a.b\",\n  \"section\": \"inputs\"\n}\n");
}

TEST(CatalogCommand, ShowWithoutADotSendsNothing) {
  TestContext t;
  try {
    run_catalog_command(CatalogShow{core::AgentKind::Telegraf, "cpu", std::nullopt}, t.ctx);
    FAIL() << "no error";
  } catch (const core::UsageError& error) {
    EXPECT_EQ(error.message(), "expected SECTION.PLUGIN, e.g. inputs.cpu");
  }
  EXPECT_TRUE(t.transport->requests().empty());
}

TEST(CatalogCommand, ShowRefusesSegmentsThatAddressOtherPaths) {
  for (const char* plugin : {".cpu", "inputs.", "...x", "inputs..."}) {
    TestContext t;
    EXPECT_THROW(run_catalog_command(CatalogShow{core::AgentKind::Telegraf, plugin, "1"}, t.ctx), core::UsageError)
        << plugin;
    EXPECT_TRUE(t.transport->requests().empty()) << plugin;
  }
}

TEST(CatalogCommand, ShowPrintsTheDetailView) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/bundles", 200, kBundles);
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/telegraf/1.30.0/plugins/inputs/cpu", 200,
                          Json{{"section", "inputs"}, {"plugin", "cpu"}, {"description", "CPU"}});
  EXPECT_EQ(run_catalog_command(CatalogShow{core::AgentKind::Telegraf, "inputs.cpu", std::nullopt}, t.ctx), 0);
  EXPECT_TRUE(t.out->text.starts_with("plugin:      inputs.cpu (telegraf 1.30.0)\ndescription: CPU\n")) << t.out->text;
}

}  // namespace
}  // namespace qm::commands
