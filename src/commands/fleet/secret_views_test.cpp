#include "commands/fleet/secret_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

TEST(VersionLess, SemanticVersionsThenPlainText) {
  struct Case {
    std::string a, b;
    bool less;
  };
  const std::vector<Case> cases = {
      {"1.9.0", "1.10.0", true},
      {"1.10.0", "1.9.0", false},
      {"1.0.0-rc.4", "1.0.0", true},
      {"1.0.0", "1.0.0-rc.4", false},
      {"1.0.0-rc.4", "1.0.0-rc.10", true},
      {"1.0.0-alpha", "1.0.0-alpha.1", true},
      {"1.0.0-rc.1", "1.0.0-alpha", false},
      {"1.0.0", "1.0.0+build.1", true},
      {"1.0.0+build.2", "1.0.0+build.10", true},
      {"2.0.0", "2.0.0", false},
      // Not both full semantic versions: byte order, a prefix first.
      {"1.10", "1.9", true},
      {"1.9", "1.10", false},
      {"1.2", "1.2.0", true},
      {"v1.2.0", "1.3.0", false},
      {"", "0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(version_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(NewestVersion, LinearScan) {
  struct Case {
    std::vector<std::string> versions;
    std::optional<std::size_t> newest;
  };
  const std::vector<Case> cases = {
      {{"1.2.0", "1.10.0", "1.9.3"}, 1},
      {{"1.0.0", "1.0.0-rc.4"}, 0},
      {{"1.0.0", "1.0.0"}, 1},
      {{"1.10", "1.9"}, 1},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(newest_version(c.versions), c.newest) << ::testing::PrintToString(c.versions);
  // Mixed texts have no consistent order, but one of them is still chosen.
  std::vector<std::string> mixed = {"1.10.0", "1.9", "1.9.0", "abc", "0.1"};
  ASSERT_TRUE(newest_version(mixed));
  EXPECT_LT(*newest_version(mixed), mixed.size());
}

TEST(SecretViews, Lists) {
  Json secrets = json(R"({"items":[{"name":"db-pass","owner":"ops","current_version":3,"min_assurance":"tpm",
                                    "referenced_by":{"spec_objects":["layers/a.toml","bundles/b.toml"],"agents":4}},
                                   {"name":"plain"}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_secrets(ctx, secrets); }),
            "NAME     OWNER  CURRENT  MIN ASSURANCE  SPEC REFS                     AGENTS\n"
            "db-pass  ops    3        tpm            layers/a.toml,bundles/b.toml  4\n"
            "plain    -      -        -              -                             -\n");
  Json deliveries = json(R"({"items":[{"ts":"2024-05-01T10:00:00.5+02:00","version":3,"host":"web1",
                                       "agent_id":"ag-1","channel":"push","assurance":"tpm"}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_secret_deliveries(ctx, deliveries); }),
            "TIME                         VERSION  HOST  AGENT  CHANNEL  ASSURANCE\n"
            "2024-05-01T10:00:00.5+02:00  3        web1  ag-1   push     tpm\n");
  Json plugins = json(R"({"items":[{"section":"inputs","plugin":"cpu","since":"1.0","deprecated":false,
                                    "description":"CPU usage"}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_catalog_plugins(ctx, plugins); }),
            "SECTION  PLUGIN  SINCE  DEPRECATED  DESCRIPTION\n"
            "inputs   cpu     1.0    no          CPU usage\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_secrets(ctx, json("{}")); }),
            "NAME  OWNER  CURRENT  MIN ASSURANCE  SPEC REFS  AGENTS\n");
  for (const Json& reply : {secrets, deliveries, plugins}) {
    expect_json_mode(reply, [&](CommandContext& ctx) { print_secrets(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_secret(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_secret_deliveries(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_catalog_plugins(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_secret_written(ctx, reply, "n"); });
    expect_json_mode(
        reply, [&](CommandContext& ctx) { print_catalog_plugin(ctx, reply, core::AgentKind::Telegraf, "1.30.0"); });
  }
}

TEST(SecretViews, SecretDetailAndWrittenLine) {
  Json secret = json(R"({"name":"db-pass","owner":"ops","description":"Database","min_assurance":"tpm",
      "grant":{"teams":["db"]},"current_version":2,"referenced_by":{"spec_objects":["layers/a.toml"],"agents":[]},
      "versions":[{"version":2,"state":"current","created_by":"ana","created_at":"2024-05-01T10:00:00.5Z"},
                  {"version":1,"state":"disabled","created_by":"bo","created_at":"2024-04-01T10:00:00Z",
                   "comment":"rotated"}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_secret(ctx, secret); }),
            "name:            db-pass\n"
            "owner:           ops\n"
            "description:     Database\n"
            "min assurance:   tpm\n"
            "grant:           teams=db\n"
            "current version: 2\n"
            "referenced by:   layers/a.toml\n"
            "agents:          -\n"
            "\n"
            "VERSION  STATE     BY   AT                    COMMENT\n"
            "2        current   ana  2024-05-01T10:00:00Z  -\n"
            "1        disabled  bo   2024-04-01T10:00:00Z  rotated\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_secret(ctx, json("{}")); }),
            "name:            -\nowner:           -\ndescription:     -\nmin assurance:   -\ngrant:           -\n"
            "current version: -\nreferenced by:   -\nagents:          -\n\nVERSION  STATE  BY  AT  COMMENT\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) {
              print_secret_written(ctx, json(R"({"name":"other","version":4})"), "db-pass");
            }),
            "db-pass: version 4 written\n");
}

TEST(CatalogPluginView, FieldsOptionsAndSample) {
  Json plugin = json(R"({"section":"inputs","plugin":"cpu","description":"CPU usage","since":"1.0",
      "deprecated":null,"sample":"[[inputs.cpu]]\n  percpu = true\n",
      "schema":{"required":["percpu",3],"properties":{
          "percpu":{"type":"boolean","default":true,"description":"Per CPU\nsecond line"},
          "interval":{"type":["string","null"],"default":"10s","description":"How often\r\nmore"},
          "fields":{"default":["a","b"],"description":7},
          "limit":{"type":"integer","default":10},
          "none":{"default":null,"description":"Nothing"}}}})");
  EXPECT_EQ(
      table_text([&](CommandContext& ctx) { print_catalog_plugin(ctx, plugin, core::AgentKind::Telegraf, "1.30.0"); }),
      "plugin:      inputs.cpu (telegraf 1.30.0)\n"
      "description: CPU usage\n"
      "since:       1.0\n"
      "deprecated:  -\n"
      "\noptions:\n"
      "  OPTION    TYPE         REQUIRED  DEFAULT    DESCRIPTION\n"
      "  fields    -            -         [\"a\",\"b\"]\n"
      "  interval  string,null  -         10s        How often\n"
      "  limit     integer      -         10\n"
      "  none      -            -         -          Nothing\n"
      "  percpu    boolean      yes       true       Per CPU\n"
      "\nsample:\n"
      "[[inputs.cpu]]\n  percpu = true\n");
  const std::string fields =
      "plugin:      inputs.mem (vector 0.38.0)\ndescription: -\nsince:       -\ndeprecated:  yes\n";
  struct Case {
    std::string extra;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {R"("schema":{"type":"object"})", ""},
      {R"("schema":{"properties":{}},"sample":"")", "\noptions:\n  OPTION  TYPE  REQUIRED  DEFAULT  DESCRIPTION\n"},
      {R"("schema":{"properties":[]},"sample":"x = 1")", "\nsample:\nx = 1\n"},
  };
  for (const Case& c : cases) {
    Json other = json(R"({"section":"inputs","plugin":"mem","deprecated":true,)" + c.extra + "}");
    EXPECT_EQ(
        table_text([&](CommandContext& ctx) { print_catalog_plugin(ctx, other, core::AgentKind::Vector, "0.38.0"); }),
        fields + c.tail)
        << c.extra;
  }
}

}  // namespace
}  // namespace qm::commands
