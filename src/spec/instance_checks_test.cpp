/*
 * Tests the instance key grammar of each agent kind and the findings check_instances appends for a
 * whole bundle. The first test runs a table of keys and expected messages. The second parses a
 * bundle and compares its finding lines in order, and the last shows that the options.type rule
 * applies only to elastic-agent.
 */
#include <gtest/gtest.h>

#include "spec/instance_checks.h"
#include "spec/model_test_support.h"

namespace qm::spec {
namespace {

using Lines = std::vector<std::string>;

TEST(InstanceKey, GrammarPerAgentKind) {
  struct Case {
    AgentKind kind;
    const char* key;
    const char* message;  // "" when valid
  };
  // The loop below appends this to Telegraf messages ending in ": ", so those cases need not spell
  // out the whole section list.
  const char* telegraf_sections =
      "section must be one of inputs, outputs, processors, aggregators, secretstores, settings";
  // Keys with an empty part, as in inputs..cpu or inputs.cpu., fail the grammar; the empty key
  // splits into one empty part and fails the section check instead.
  const std::vector<Case> cases = {
      {AgentKind::Telegraf, "inputs.cpu", ""},
      {AgentKind::Telegraf, "inputs.cpu.default", ""},
      {AgentKind::Telegraf, "outputs.influxdb_v2", ""},
      {AgentKind::Telegraf, "inputs.cpu.per-core", ""},
      {AgentKind::Telegraf, "inputs.cpu-2", "instance key \"inputs.cpu-2\" must be <section>.<plugin>[.<name>]"},
      {AgentKind::Telegraf, "inputs.Cpu", "instance key \"inputs.Cpu\" must be <section>.<plugin>[.<name>]"},
      {AgentKind::Telegraf, "inputs", "instance key \"inputs\" must be <section>.<plugin>[.<name>]"},
      {AgentKind::Telegraf, "inputs.a.b.c", "instance key \"inputs.a.b.c\" must be <section>.<plugin>[.<name>]"},
      {AgentKind::Telegraf, "inputs..cpu", "instance key \"inputs..cpu\" must be <section>.<plugin>[.<name>]"},
      {AgentKind::Telegraf, "inputs.cpu.", "instance key \"inputs.cpu.\" must be <section>.<plugin>[.<name>]"},
      {AgentKind::Telegraf, "", "instance key \"\": "},
      {AgentKind::Telegraf, "metrics.cpu", "instance key \"metrics.cpu\": "},
      {AgentKind::Telegraf, "settings.agent", ""},
      {AgentKind::Telegraf, "settings.agent.flush", ""},
      {AgentKind::ElasticAgent, "settings.agent.a.b", ""},
      {AgentKind::Telegraf, "settings.global",
       "instance key \"settings.global\": settings keys are settings.agent[.<part>]"},
      {AgentKind::Telegraf, "settings", "instance key \"settings\": settings keys are settings.agent[.<part>]"},
      {AgentKind::Telegraf, "settings.agent.",
       "instance key \"settings.agent.\": settings keys are settings.agent[.<part>]"},
      {AgentKind::Vector, "settings.global", ""},
      {AgentKind::Vector, "settings.agent",
       "instance key \"settings.agent\": settings keys are settings.global[.<part>]"},
      {AgentKind::ElasticAgent, "inputs.system-metrics", ""},
      {AgentKind::ElasticAgent, "inputs.a.b", "instance key \"inputs.a.b\": elastic-agent inputs are inputs.<id>"},
      {AgentKind::ElasticAgent, "inputs", "instance key \"inputs\": elastic-agent inputs are inputs.<id>"},
      {AgentKind::ElasticAgent, "outputs.x", "instance key \"outputs.x\": section must be one of inputs, settings"},
      {AgentKind::Vector, "sources.kafka", ""},
      {AgentKind::Vector, "transforms.remap.parse-1", ""},
      {AgentKind::Vector, "enrichment_tables.geo", ""},
      {AgentKind::QuillmeshAgent, "inputs.cpu", "instance key \"inputs.cpu\": section must be one of "},
  };
  for (const Case& c : cases) {
    std::string expected = c.message;
    // The QuillmeshAgent message ends in "one of " with nothing after it, since that kind has no
    // sections, so it is compared as written.
    if (expected.ends_with(": ") && c.kind == AgentKind::Telegraf) expected += telegraf_sections;
    std::optional<std::string> got = parse_instance_key(c.kind, c.key);
    // A valid key returns nothing, which value_or turns into the empty expected message.
    EXPECT_EQ(got.value_or(""), expected) << c.key;
  }
}

TEST(CheckInstances, FindingsInKeyOrderWithTheirCodes) {
  // Dotted instance keys are quoted to stay one key, while the bare "settings" gives a key with no
  // dot.
  const auto bundle = testing::body_of<BundleSpec>(R"(
apiVersion = "v1alpha1"
kind = "Bundle"
metadata = { name = "b", owner = "o" }
[spec]
agentKind = "elastic-agent"
[spec.instances."settings.agent"]
raw = "x"
[spec.instances.settings]
raw = "x"
[spec.instances."inputs.x"]
options = { type = 5 }
[spec.instances."inputs.y"]
ensure = "absent"
options = { type = 5 }
[spec.instances."inputs.z"]
options = { other = 5 }
[spec.instances."inputs.a.b"]
raw = "x"
options = { type = [] }
)");
  std::vector<core::Diagnostic> findings;
  check_instances("bundles/b.toml", bundle.agent_kind, bundle.instances, findings);
  // Findings come in key order, starting with inputs.a.b, which gives two. inputs.y is absent and
  // skipped, and inputs.z has no type. "settings" gets only the key finding, since the raw rule
  // needs the "settings." prefix, and settings.agent is a valid key with raw set.
  EXPECT_EQ(testing::finding_lines(findings, "bundles/b.toml"),
            Lines({"spec.instance_key | instance key \"inputs.a.b\": elastic-agent inputs are inputs.<id> | "
                   "spec.instances.\"inputs.a.b\"",
                   "elastic.input_type | options.type must be a string | spec.instances.\"inputs.a.b\"",
                   "elastic.input_type | options.type must be a string | spec.instances.\"inputs.x\"",
                   "spec.instance_key | instance key \"settings\": settings keys are settings.agent[.<part>] | "
                   "spec.instances.\"settings\"",
                   "spec.raw_settings | settings instances cannot be raw | spec.instances.\"settings.agent\""}));
}

TEST(CheckInstances, NumericTypeOfATelegrafInstanceIsNotReported) {
  Instances instances;
  // The numeric type that an elastic-agent input would report passes for Telegraf, which has no
  // options.type rule.
  instances["inputs.cpu"].options = core::Json{{"type", 5}};
  std::vector<core::Diagnostic> findings;
  check_instances("layers/a.toml", AgentKind::Telegraf, instances, findings);
  EXPECT_TRUE(findings.empty());
}

}  // namespace
}  // namespace qm::spec
