/*
 * Exercises the catalog command end to end against a scripted transport. Each test registers the
 * JSON reply a request path should get, runs the command through run_outcome, and checks the exit
 * status, the printed output and, where it matters, the exact requests sent. Without --version the
 * command first fetches the bundle list and uses the newest version of the kind; with --version it
 * goes straight to the plugin paths. The show tests pin how SECTION.PLUGIN is split and which
 * forms are refused before any request is made.
 */
#include "commands/tools/catalog_command.h"

#include <gtest/gtest.h>

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::Outcome;
using testing::run_outcome;
using testing::TestContext;

// Two telegraf bundles whose versions order correctly only when compared part by part: 1.30.0 is
// the newer, though as plain text "1.9.0" sorts after it.
const Json kBundles = Json{{"items", Json::array({Json{{"agent_kind", "telegraf"}, {"version", "1.30.0"}},
                                                  Json{{"agent_kind", "telegraf"}, {"version", "1.9.0"}}})}};

TEST(CatalogCommand, SearchUsesTheNewestBundleAndPrintsThePlugins) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/bundles", 200, kBundles);
  // The query "disk io" reaches the server as q=disk+io, with the space encoded as '+'.
  t.transport->reply_json(
      HttpMethod::Get, "/api/v1/catalog/telegraf/1.30.0/plugins?q=disk+io", 200,
      Json{{"items",
            Json::array({Json{
                {"section", "inputs"}, {"plugin", "diskio"}, {"since", "0.10.0"}, {"description", "Disk IO"}}})}});
  const Outcome search = run_outcome(kCatalogCommand, {"catalog", "search", "disk io"}, t);
  EXPECT_EQ(search.status, 0) << search.error;
  // Each column is padded to its widest cell plus two spaces, and a missing deprecated field
  // prints as "-".
  EXPECT_EQ(search.out,
            "SECTION  PLUGIN  SINCE   DEPRECATED  DESCRIPTION\n"
            "inputs   diskio  0.10.0  -           Disk IO\n");
}

TEST(CatalogCommand, SearchWithVersionAndEmptyQuery) {
  TestContext t;
  // With --version no bundle list is fetched, and 1.0+rc/1 is percent-encoded as 1.0%2Brc%2F1 so
  // its '+' and '/' stay inside one path segment; an empty query still sends q=.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/vector/1.0%2Brc%2F1/plugins?q=", 200,
                          Json{{"items", Json::array()}});
  t.ctx.json = true;
  const Outcome search =
      run_outcome(kCatalogCommand, {"catalog", "search", "", "--kind", "vector", "--version", "1.0+rc/1"}, t);
  EXPECT_EQ(search.status, 0) << search.error;
  EXPECT_EQ(search.requests, std::vector<std::string>{"GET /api/v1/catalog/vector/1.0%2Brc%2F1/plugins?q="});
  // In JSON mode the reply is printed as it came, pretty-printed with two-space indents.
  EXPECT_EQ(search.out, "{\n  \"items\": []\n}\n");
}

TEST(CatalogCommand, ShowSplitsAtTheFirstDot) {
  TestContext t;
  t.ctx.json = true;
  const Json plugin = Json{{"section", "inputs"}, {"plugin", "a.b"}};
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/telegraf/1.30.0/plugins/inputs/a.b", 200, plugin);
  const Outcome show =
      run_outcome(kCatalogCommand, {"catalog", "show", "telegraf", "inputs.a.b", "--version", "1.30.0"}, t);
  EXPECT_EQ(show.status, 0) << show.error;
  EXPECT_EQ(show.out, "{\n  \"plugin\": \"a.b\",\n  \"section\": \"inputs\"\n}\n");
}

TEST(CatalogCommand, ShowWithoutADotSendsNothing) {
  TestContext t;
  // Without a dot the argument is a usage error raised before even the bundle list is asked for.
  const Outcome show = run_outcome(kCatalogCommand, {"catalog", "show", "telegraf", "cpu"}, t);
  EXPECT_TRUE(show.usage);
  EXPECT_EQ(show.error, "expected SECTION.PLUGIN, e.g. inputs.cpu");
  EXPECT_TRUE(show.requests.empty());
}

TEST(CatalogCommand, ShowRefusesSegmentsThatAddressOtherPaths) {
  // Each form leaves an empty, "." or ".." segment after the first-dot split: ".cpu" has no
  // section, "inputs." no plugin, "...x" an empty section, and "inputs..." the plugin "..".
  for (const char* plugin : {".cpu", "inputs.", "...x", "inputs..."}) {
    TestContext t;
    const Outcome show = run_outcome(kCatalogCommand, {"catalog", "show", "telegraf", plugin, "--version", "1"}, t);
    EXPECT_TRUE(show.usage) << plugin << ": " << show.error;
    EXPECT_TRUE(show.requests.empty()) << plugin;
  }
}

TEST(CatalogCommand, ShowPrintsTheDetailViewOfTheKind) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/bundles", 200, kBundles);
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/telegraf/1.30.0/plugins/inputs/cpu", 200,
                          Json{{"section", "inputs"}, {"plugin", "cpu"}, {"description", "CPU"}});
  const Outcome show = run_outcome(kCatalogCommand, {"catalog", "show", "telegraf", "inputs.cpu"}, t);
  EXPECT_EQ(show.status, 0) << show.error;
  EXPECT_TRUE(show.out.starts_with("plugin:      inputs.cpu (telegraf 1.30.0)\ndescription: CPU\n")) << show.out;

  // Another kind goes to its own catalog and is named in the view.
  TestContext other;
  // Given --version this show needs no bundle reply, and the kind elastic-agent names both the
  // catalog path and the view's heading.
  other.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/elastic-agent/8.14.0/plugins/inputs/cpu", 200,
                              Json{{"section", "inputs"}, {"plugin", "cpu"}});
  const Outcome elastic =
      run_outcome(kCatalogCommand, {"catalog", "show", "elastic-agent", "inputs.cpu", "--version", "8.14.0"}, other);
  EXPECT_EQ(elastic.status, 0) << elastic.error;
  EXPECT_TRUE(elastic.out.starts_with("plugin:      inputs.cpu (elastic-agent 8.14.0)\n")) << elastic.out;
}

}  // namespace
}  // namespace qm::commands
