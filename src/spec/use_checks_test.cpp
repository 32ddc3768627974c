/*
 * Runs validate_uses over layers built from a fixed header plus each test's own spec text, and
 * compares the findings as formatted lines. The cases cover the use-name pattern and its length
 * bound, template names, and label keys referenced under with. They also cover the telegraf-only
 * rule for tags and labels, the identifier, value and reserved-name rules, and keys shared by tags
 * and alert labels. The expected lists pin the order of findings: uses in name order and, within
 * one use, the checks in the order check_tags_and_labels runs them.
 */
#include <gtest/gtest.h>

#include "spec/model_test_support.h"
#include "spec/use_checks.h"

namespace qm::spec {
namespace {

using Lines = std::vector<std::string>;

// The same name is given to validate_uses and to finding_lines, so both agree on the file of each
// finding.
const char* const kFile = "layers/a.toml";

Lines uses_findings(std::string_view spec) {
  // Every layer in these tests shares this header, so each test's spec text starts inside the
  // [spec] table and may set agentKind or add subtables.
  std::string text =
      "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n"
      "metadata = { name = \"a\", owner = \"o\" }\n[spec]\nprecedence = 1\n"
      "selector = {}\n";
  text += spec;
  std::vector<core::Diagnostic> findings;
  validate_uses(kFile, testing::body_of<LayerSpec>(text), findings);
  return testing::finding_lines(findings, kFile);
}

TEST(ValidateUses, ValidLayerGivesNothing) {
  // Only "topology.zone" is checked as a label key, because the other two with entries are skipped
  // for their shape; "_" is a valid tag.
  EXPECT_EQ(uses_findings(R"(agentKind = "telegraf"
[spec.uses.a]
template = "cpu-base"
with = { zone = { label = "topology.zone" }, other = { label = "Zone", x = 1 }, n = { label = 5 } }
tags = { _ = "x", env_1 = "prod" }
[spec.uses.web-1]
template = "cpu"
[spec.uses.cpu_2]
template = "cpu"
)"),
            Lines{});
}

TEST(ValidateUses, UseNamesTemplatesAndLabelReferences) {
  std::string long_name(64, 'a');
  // Uses come in map order: "Web" sorts before the lower-case names, and the 64-byte name sorts
  // before "ok" and "web_". Within "ok", with.a is reported before with.b for the same reason.
  EXPECT_EQ(uses_findings("agentKind = \"telegraf\"\n[spec.uses.Web]\ntemplate = \"Cpu\"\n"
                          "[spec.uses.web_]\ntemplate = \"cpu_base\"\n"
                          "[spec.uses." +
                          long_name +
                          "]\ntemplate = \"cpu\"\n"
                          "[spec.uses.ok]\ntemplate = \"cpu\"\n"
                          "with = { b = { label = \"-zone\" }, a = { label = \"Zone\" } }\n"),
            Lines({
                "template.use_name | use name \"Web\" must match [a-z0-9][a-z0-9_-]*, at most 63 "
                "characters | spec.uses.Web",
                "spec.invalid_name | invalid template name \"Cpu\" | spec.uses.Web",
                "template.use_name | use name \"" + long_name +
                    "\" must match [a-z0-9][a-z0-9_-]*, at most 63 characters | spec.uses." + long_name,
                "spec.invalid_label | with.a: invalid label key \"Zone\" | spec.uses.ok",
                "spec.invalid_label | with.b: invalid label key \"-zone\" | spec.uses.ok",
                "template.use_name | use name \"web_\" must match [a-z0-9][a-z0-9_-]*, at most 63 "
                "characters | spec.uses.web_",
                "spec.invalid_name | invalid template name \"cpu_base\" | spec.uses.web_",
            }));
}

TEST(ValidateUses, TagsOfNonTelegrafLayers) {
  // The useDefaults finding plus one for each use shows that the merged maps carry the default
  // tags into uses that set none.
  EXPECT_EQ(uses_findings("agentKind = \"elastic-agent\"\n[spec.useDefaults]\ntags = { a = \"x\" }\n"
                          "[spec.uses.one]\ntemplate = \"t\"\n[spec.uses.two]\ntemplate = \"t\"\n"),
            Lines({
                "template.tags_telegraf | tags and alertLabels of uses are for telegraf layers | "
                "spec.useDefaults",
                "template.tags_telegraf | tags and alertLabels of uses are for telegraf layers | "
                "spec.uses.one",
                "template.tags_telegraf | tags and alertLabels of uses are for telegraf layers | "
                "spec.uses.two",
            }));
  // A non-telegraf layer with no tags or labels anywhere gives no findings.
  EXPECT_EQ(uses_findings("agentKind = \"vector\"\n[spec.uses.one]\ntemplate = \"t\"\n"), Lines{});
}

TEST(ValidateUses, BadReservedAndSharedTags) {
  // The use's merged tags are {1x, __x, env=good, host} and its alert labels are {"", env,
  // env-name, host}. So __x is reported under the use too, while the bad env value is replaced.
  // host is reserved in both maps, and env appears in both.
  EXPECT_EQ(uses_findings("agentKind = \"telegraf\"\n"
                          "[spec.useDefaults]\ntags = { __x = \"v\", env = \"bad\\nvalue\" }\n"
                          "[spec.uses.u]\ntemplate = \"t\"\n"
                          "tags = { env = \"good\", host = \"h\", 1x = \"v\" }\n"
                          "alertLabels = { host = \"h\", \"env-name\" = \"v\", \"\" = \"v\", env = \"e\" }\n"),
            Lines({
                "spec.invalid_tag | invalid tag or label \"__x\" | spec.useDefaults",
                "spec.invalid_tag | invalid tag or label \"env\" | spec.useDefaults",
                "spec.invalid_tag | invalid tag or label \"1x\" | spec.uses.u",
                "spec.invalid_tag | invalid tag or label \"__x\" | spec.uses.u",
                "spec.invalid_tag | invalid tag or label \"\" | spec.uses.u",
                "spec.invalid_tag | invalid tag or label \"env-name\" | spec.uses.u",
                "template.tag | tag \"host\" is reserved | spec.uses.u",
                "template.tag | tag \"host\" is reserved | spec.uses.u",
                "template.tag | \"env\" is both a tag and an alert label | spec.uses.u",
            }));
}

TEST(ValidateUses, UseNameRule) {
  struct Case {
    std::string name;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"a", true},
      {"web-1", true},
      {"cpu_2", true},
      {std::string(63, 'a'), true},
      {std::string(64, 'a'), false},
      {"Web", false},
      {"-web", false},
      {"_web", false},
      {"web-", false},
      {"web_", false},
      {"web.1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Lines expected;
    if (!c.valid) {
      expected.push_back("template.use_name | use name \"" + c.name +
                         "\" must match [a-z0-9][a-z0-9_-]*, at most 63 characters | spec.uses." + c.name);
    }
    // The name is quoted in the table header so that "", "web.1" and the others each reach
    // validate_uses as a single name.
    EXPECT_EQ(uses_findings("agentKind = \"telegraf\"\n[spec.uses.\"" + c.name + "\"]\ntemplate = \"cpu\"\n"), expected)
        << c.name;
  }
}

TEST(ValidateUses, TagValues) {
  // A value of 257 bytes fails the value rule while one of 256 passes, and the finding names the
  // key, not the value.
  EXPECT_EQ(uses_findings("agentKind = \"telegraf\"\n[spec.uses.u]\ntemplate = \"t\"\n"
                          "tags = { a = \"" +
                          std::string(257, 'x') + "\", b = \"" + std::string(256, 'x') + "\" }\n"),
            Lines{"spec.invalid_tag | invalid tag or label \"a\" | spec.uses.u"});
}

TEST(TagIdentifier, Rule) {
  for (const char* valid : {"_", "env_1", "A", "_a"}) EXPECT_TRUE(is_valid_tag_identifier(valid)) << valid;
  // The last case is non-ASCII bytes, which fail because only ASCII letters, digits and '_' pass.
  for (const char* invalid : {"", "__x", "1x", "env-name", "a.b", "\xc3\xa9"}) {
    EXPECT_FALSE(is_valid_tag_identifier(invalid)) << invalid;
  }
}

}  // namespace
}  // namespace qm::spec
