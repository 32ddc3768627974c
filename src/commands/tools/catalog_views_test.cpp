/*
 * Checks both catalog views through the text that table_text captures and through the JSON-mode
 * check expect_json_mode. The plugins table is compared for a normal reply and for an empty one.
 * The single-plugin view is compared once with a full schema that hits every rule of the options
 * table, and then with reduced replies that decide whether the options and sample sections appear.
 */
#include "commands/tools/catalog_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

TEST(CatalogPluginsView, TableAndJson) {
  Json plugins = json(R"({"items":[{"section":"inputs","plugin":"cpu","since":"1.0","deprecated":false,
                                    "description":"CPU usage"}]})");
  // deprecated false prints as "no".
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_catalog_plugins(ctx, plugins); }),
            "SECTION  PLUGIN  SINCE  DEPRECATED  DESCRIPTION\n"
            "inputs   cpu     1.0    no          CPU usage\n");
  // A reply without items still prints the header row.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_catalog_plugins(ctx, json("{}")); }),
            "SECTION  PLUGIN  SINCE  DEPRECATED  DESCRIPTION\n");
  // In JSON mode both views print the reply as it came, whatever it holds.
  const Json secrets = json(R"({"items":[{"name":"db-pass","owner":"ops","current_version":3,"min_assurance":"tpm",
                                    "referenced_by":{"spec_objects":["layers/a.toml","bundles/b.toml"],"agents":4}},
                                   {"name":"plain"}]})");
  // Replies of unrelated shapes show that JSON mode does not depend on catalog fields.
  const Json deliveries = json(R"({"items":[{"ts":"2024-05-01T10:00:00.5+02:00","version":3,"host":"web1",
                                       "agent_id":"ag-1","channel":"push","assurance":"tpm"}]})");
  const Json plugin = json(R"({"section":"inputs","plugin":"cpu","schema":{"properties":{"a":{}}}})");
  // Every reply, including the empty object, goes through both printers.
  for (const Json& reply : {plugins, secrets, deliveries, plugin, json("{}")}) {
    expect_json_mode(reply, [&](CommandContext& ctx) { print_catalog_plugins(ctx, reply); });
    expect_json_mode(
        reply, [&](CommandContext& ctx) { print_catalog_plugin(ctx, reply, core::AgentKind::Telegraf, "1.30.0"); });
  }
}

TEST(CatalogPluginView, FieldsOptionsAndSample) {
  // percpu is required while the entry 3 is ignored; interval's type array and "\r\n" description,
  // fields' missing type and numeric description, limit's missing description and none's null
  // default each hit one rule of the options row.
  Json plugin = json(R"({"section":"inputs","plugin":"cpu","description":"CPU usage","since":"1.0",
      "deprecated":null,"sample":"[[inputs.cpu]]\n  percpu = true\n",
      "schema":{"required":["percpu",3],"properties":{
          "percpu":{"type":"boolean","default":true,"description":"Per CPU\nsecond line"},
          "interval":{"type":["string","null"],"default":"10s","description":"How often\r\nmore"},
          "fields":{"default":["a","b"],"description":7},
          "limit":{"type":"integer","default":10},
          "none":{"default":null,"description":"Nothing"}}}})");
  // Rows appear in name order; the numeric description of fields prints empty, and DESCRIPTION
  // cells keep only their first line.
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
  // Missing description and since print "-", and deprecated true prints "yes".
  const std::string fields =
      "plugin:      inputs.mem (vector 0.38.0)\ndescription: -\nsince:       -\ndeprecated:  yes\n";
  struct Case {
    std::string extra;
    std::string tail;
  };
  // No properties adds nothing; an empty properties object gives only the header and its empty
  // sample is left out; properties as an array adds nothing, and a sample without a final newline
  // gets one.
  const std::vector<Case> cases = {
      {R"("schema":{"type":"object"})", ""},
      {R"("schema":{"properties":{}},"sample":"")", "\noptions:\n  OPTION  TYPE  REQUIRED  DEFAULT  DESCRIPTION\n"},
      {R"("schema":{"properties":[]},"sample":"x = 1")", "\nsample:\nx = 1\n"},
  };
  for (const Case& c : cases) {
    // Each case's extra members are spliced into the shared object just before its closing brace.
    Json other = json(R"({"section":"inputs","plugin":"mem","deprecated":true,)" + c.extra + "}");
    EXPECT_EQ(
        table_text([&](CommandContext& ctx) { print_catalog_plugin(ctx, other, core::AgentKind::Vector, "0.38.0"); }),
        fields + c.tail)
        << c.extra;
  }
}

}  // namespace
}  // namespace qm::commands
