/*
 * Tests the messages and results of parse_spec_document. Most cases are written as TOML text built
 * by with_spec; a few are written as JSON values for inputs TOML cannot express. Expected messages
 * show the order of checks and the prefixes added by nested reads, such as "spec: " and "metadata:
 * ".
 */
#include <gtest/gtest.h>

#include "spec/document.h"
#include "spec/model_test_support.h"

namespace qm::spec {
namespace {

using testing::document_error;

// Metadata is always name plus owner "o". The [spec] header is written only for a non-empty
// `spec`, so "" yields a document with no spec key at all, which exercises the empty-table path of
// the reader.
std::string with_spec(std::string_view kind, std::string_view spec, std::string_view name = "a") {
  std::string text = "apiVersion = \"v1alpha1\"\nkind = \"";
  text += kind;
  text += "\"\nmetadata = { name = \"";
  text += name;
  text += "\", owner = \"o\" }\n";
  if (!spec.empty()) {
    text += "[spec]\n";
    text += spec;
  }
  return text;
}

TEST(SpecDocument, EnvelopeMessages) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The cases follow the reader's order of checks. An apiVersion that is not a string counts as
  // missing. Metadata type and field errors carry the "metadata: " prefix.
  const std::vector<Case> cases = {
      {"Kind = 1\napiVersion = \"x\"", "unknown top-level key \"Kind\""},
      {"kind = \"Layer\"", "missing apiVersion"},
      {"apiVersion = 1", "missing apiVersion"},
      {"apiVersion = \"v1\"", "unsupported apiVersion \"v1\", expected \"v1alpha1\""},
      {"apiVersion = \"v1alpha1\"", "missing kind"},
      {"apiVersion = \"v1alpha1\"\nkind = \"layer\"", "unknown SpecKind \"layer\""},
      {"apiVersion = \"v1alpha1\"\nkind = \"Layer\"", "missing [metadata]"},
      {"apiVersion = \"v1alpha1\"\nkind = \"Layer\"\nmetadata = 1",
       "metadata: invalid type: integer `1`, expected struct Metadata"},
      {"apiVersion = \"v1alpha1\"\nkind = \"Layer\"\nmetadata = { name = \"a\" }", "metadata: missing field `owner`"},
  };
  for (const Case& c : cases) EXPECT_EQ(document_error(c.text), c.message) << c.text;
}

TEST(SpecDocument, BodyMessages) {
  struct Case {
    const char* kind;
    std::string spec;
    const char* message;
    const char* name = "a";
  };
  // The smallest valid telegraf layer, which later cases extend with one faulty field.
  const std::string layer = "precedence = 1\nagentKind = \"telegraf\"\nselector = {}\n";
  // Each message is the first failure in build order. precedence = 1.0 fails as a non-integer even
  // though it is whole, and the Settings case fails on the name "Telegraf" before any body is
  // read.
  const std::vector<Case> cases = {
      {"Layer", "", "spec: missing or non-integer precedence"},
      {"Layer", "precedence = 1.0", "spec: missing or non-integer precedence"},
      {"Layer", "precedence = \"1\"", "spec: missing or non-integer precedence"},
      {"Layer", "agentkind = 1", "spec: unknown field \"agentkind\""},
      {"Layer", "precedence = 1", "spec: missing agentKind"},
      {"Layer", "precedence = 1\nagentKind = \"Telegraf\"", "spec: unknown AgentKind \"Telegraf\""},
      {"Layer", "precedence = 1\nagentKind = \"quillmesh-agent\"",
       "spec: agentKind quillmesh-agent is configured by Journey objects"},
      {"Layer", "precedence = 1\nagentKind = \"telegraf\"\nagentVersions = 1", "spec: agentVersions must be a string"},
      {"Layer", "precedence = 1\nagentKind = \"telegraf\"",
       "spec: missing selector (use selector = {} for every host)"},
      {"Layer", "precedence = 1\nagentKind = \"telegraf\"\nselector = 1", "spec: selector: selector must be a table"},
      {"Layer", layer + "tags = 1", "spec: tags must be a table"},
      {"Layer", layer + "tags = { env = 1 }", "spec: tags.env must be a string"},
      {"Layer", layer + "tagsFromLabels = { a = 1 }",
       "spec: tagsFromLabels: a: invalid type: integer `1`, expected a string (a table of tag name "
       "= label key)"},
      {"Layer", layer + "tags = { a = \"x\" }\ntagsFromLabels = { a = \"y\" }",
       "spec: tag a is both in tags and tagsFromLabels"},
      {"Layer", layer + "upgradeTo = 9", "spec: upgradeTo must be a string"},
      {"Layer", layer + "upgradeTo = \"9.5.6\"", "spec: upgradeTo is for elastic-agent layers"},
      {"Layer", "precedence = 1\nagentKind = \"elastic-agent\"\nselector = {}\nupgradeTo = \"9.5\"",
       "spec: upgradeTo \"9.5\" is not a version like 9.5.6"},
      {"Layer", layer + "useDefaults = { x = 1 }",
       "spec: useDefaults: x: unknown field `x`, expected `tags` or `alertLabels`"},
      {"Layer", layer + "bundles = \"b\"", "spec: bundles: invalid type: string \"b\", expected a sequence"},
      {"Layer", layer + "instances = \"x\"", "spec: instances must be a table"},
      {"Route", "agentKind = \"vector\"", "spec: route needs an [spec.output] table"},
      {"Route", "agentKind = \"vector\"\noutput = \"x\"", "spec: route needs an [spec.output] table"},
      {"Route", "agentKind = \"vector\"\nusableBy = { teams = [], extra = 1 }", "spec: unknown field \"extra\""},
      {"Route", "agentKind = \"vector\"\nusableBy = { teams = [1] }",
       "spec: usableBy.teams: [0]: invalid type: integer `1`, expected a string"},
      {"Route", "agentKind = \"vector\"\nusableBy = 1", "spec: expected a table"},
      {"Template", "agentKind = \"vector\"\nuseTag = 1", "spec: useTag must be a string"},
      {"Bundle", "agentKind = \"quillmesh-agent\"", "spec: agentKind quillmesh-agent is configured by Journey objects"},
      {"Route", "agentKind = \"quillmesh-agent\"\noutput = {}",
       "spec: agentKind quillmesh-agent is configured by Journey objects"},
      {"Template", "agentKind = \"quillmesh-agent\"",
       "spec: agentKind quillmesh-agent is configured by Journey objects"},
      {"Secret", "agentkind = 1",
       "spec: agentkind: unknown field `agentkind`, expected one of "
       "`minAssurance`, "
       "`grant`, `constraints`, `source`"},
      {"Settings", "",
       "spec: unknown Settings object \"Telegraf\"; expected one of telegraf, "
       "elastic-agent, vector, journeys, retention, assistant, alerting",
       "Telegraf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(document_error(with_spec(c.kind, c.spec, c.name)), c.message) << c.spec;
  }
}

// Documents given as JSON values: a precedence above the signed range (no
// TOML text holds one), an unknown top-level key beside a missing apiVersion.
TEST(SpecDocument, JsonOnlyEdges) {
  struct Case {
    const char* document;
    const char* message;
  };
  // 2^63 is rejected while 2^63-1 reads, which pins the unsigned bound in read_precedence; the
  // last two cases reach the checks that come before apiVersion.
  const std::vector<Case> cases = {
      {R"({"apiVersion": "v1alpha1", "kind": "Layer", "metadata": {"name": "a", "owner": "o"},
           "spec": {"precedence": 9223372036854775808, "agentKind": "telegraf", "selector": {}}})",
       "spec: missing or non-integer precedence"},
      {R"({"apiVersion": "v1alpha1", "kind": "Layer", "metadata": {"name": "a", "owner": "o"},
           "spec": {"precedence": 9223372036854775807, "agentKind": "telegraf", "selector": {}}})",
       "<read>"},
      {R"({"kind": "Layer", "Kind": "Layer"})", "unknown top-level key \"Kind\""},
      {R"([1])", "document must be a table"},
  };
  for (const Case& c : cases) {
    // Stays "<read>" when parsing throws nothing, so that value marks a successful read.
    std::string message = "<read>";
    try {
      (void)parse_spec_document(core::Json::parse(c.document));
    } catch (const core::Error& e) {
      message = e.message();
    }
    EXPECT_EQ(message, c.message) << c.document;
  }
}

TEST(SpecDocument, ReadsBodies) {
  // A negative precedence is allowed. agentVersions keeps its text ">=8", and upgradeTo is
  // accepted because the layer is elastic-agent.
  auto layer =
      testing::body_of<LayerSpec>(with_spec("Layer",
                                            "precedence = -3\nagentKind = \"elastic-agent\"\nselector = {}\n"
                                            "agentVersions = \">=8\"\nupgradeTo = \"9.5.6\"\nbundles = [\"b\"]\n"));
  EXPECT_EQ(layer.precedence, -3);
  EXPECT_EQ(layer.agent_versions->text, ">=8");
  EXPECT_EQ(layer.upgrade_to, "9.5.6");
  EXPECT_EQ(layer.bundles, std::vector<std::string>{"b"});
  // The largest int64 precedence is expected to read, the same "<read>" outcome that JsonOnlyEdges
  // checks.
  EXPECT_EQ(document_error(with_spec("Layer",
                                     "precedence = 9223372036854775807\n"
                                     "agentKind = \"telegraf\"\nselector = {}")),
            "<read>");
  // Only the prefix is pinned; the rest of the message comes from the version-requirement parser.
  EXPECT_TRUE(document_error(with_spec("Layer",
                                       "precedence = 1\nagentKind = \"telegraf\"\n"
                                       "selector = {}\nagentVersions = \"?\""))
                  .starts_with("spec: agentVersions \"?\": "));
  // usableBy = {} has no teams, so usable_by is empty; an empty output table is still a table and
  // is kept.
  auto route = testing::body_of<RouteSpec>(with_spec("Route", "agentKind = \"vector\"\noutput = {}\nusableBy = {}"));
  EXPECT_TRUE(route.usable_by.empty());
  EXPECT_EQ(route.output, core::Json::object());
  // renderLevel 2 lands in the TelegrafSettings alternative, chosen by the metadata name telegraf.
  auto object = parse_spec_document(parse_spec_toml(with_spec("Settings", "renderLevel = 2", "telegraf")));
  EXPECT_EQ(std::get<TelegrafSettings>(std::get<SettingsObject>(object.spec)).render_level, 2u);
}

}  // namespace
}  // namespace qm::spec
