#include "spec/object_rules.h"

#include <gtest/gtest.h>

#include "spec/model_test_support.h"

namespace qm::spec {
namespace {

using testing::finding_lines;

// Metadata always gets the given name and the owner team-1. Meta lines go before [spec] so they
// stay in [metadata], and whatever a caller appends to the result lands in the spec table.
std::string head(const std::string& kind, const std::string& name, const std::string& meta = "") {
  return "apiVersion = \"v1alpha1\"\nkind = \"" + kind + "\"\n[metadata]\nname = \"" + name +
         "\"\nowner = \"team-1\"\n" + meta + "[spec]\n";
}

// The file path is passed both to validate_spec_object, whose directory rule reads it, and to
// finding_lines.
std::vector<std::string> findings(const std::string& file, const std::string& text) {
  SpecObject object = parse_spec_document(parse_spec_toml(text));
  return finding_lines(validate_spec_object(file, object), file);
}

const std::string kAppliesTo = "appliesTo = { agentKinds = [\"telegraf\"] }\n";
// A Layer spec body that gives no findings; other tests append to it or put a bad header before
// it.
const std::string kLayerBody = "precedence = 1\nagentKind = \"telegraf\"\nselector = {}\n";

TEST(ValidateSpecObject, CommonRulesInRuleOrder) {
  const std::string valid = head("Layer", "web") + kLayerBody;
  EXPECT_EQ(findings("layers/web.toml", valid), std::vector<std::string>{});
  EXPECT_EQ(findings("layers/eu/web.toml", valid), std::vector<std::string>{});
  // The directory match is case-sensitive: Layers/ fails while layers/eu/ above passes, and a bare
  // "layers" with no slash fails too.
  EXPECT_EQ(findings("Layers/web.toml", valid),
            std::vector<std::string>{"spec.wrong_directory | a Layer must live under layers/ | <none>"});
  EXPECT_EQ(findings("layers", valid),
            std::vector<std::string>{"spec.wrong_directory | a Layer must live under layers/ | <none>"});
  // Unsorted here: name, owner, directory, labels.
  const std::string bad =
      "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n[metadata]\nname = \"Web\"\n"
      "owner = \"\"\nlabels = { app = \"web\", Team = \"x\", tab = \"a\\tb\" }\n[spec]\n" +
      kLayerBody;
  // One object breaks each common rule. "Web" is not a valid name, the owner is empty and bundles/
  // is the wrong directory. The label Team fails for its upper-case key and tab fails for the tab
  // in its value, while app = "web" passes. The label finding names the key in both cases.
  EXPECT_EQ(findings("bundles/web.toml", bad),
            (std::vector<std::string>{"spec.invalid_name | invalid Layer name \"Web\" | metadata.name",
                                      "spec.invalid_owner | owner \"\" is not a team slug | metadata.owner",
                                      "spec.wrong_directory | a Layer must live under layers/ | <none>",
                                      "spec.invalid_label | invalid label \"Team\" | metadata.labels",
                                      "spec.invalid_label | invalid label \"tab\" | metadata.labels"}));
  // A RolloutPolicy needs policies/rollout/, so policies/ alone is the wrong directory even though
  // the body is otherwise valid.
  EXPECT_EQ(
      findings("policies/canary.toml",
               head("RolloutPolicy", "canary") + kAppliesTo + "stages = [{ name = \"a\", selector = {} }]\n"),
      std::vector<std::string>{"spec.wrong_directory | a RolloutPolicy must live under policies/rollout/ | <none>"});
}

TEST(ValidateSpecObject, SecretAndApprovalPolicyHaveOnlyTheCommonRules) {
  // Each minimal body gives no findings: these kinds add nothing past the name, owner, directory
  // and label rules.
  EXPECT_EQ(findings("secrets/DB_PASS.toml", head("Secret", "DB_PASS") + "grant = {}\n"), std::vector<std::string>{});
  EXPECT_EQ(findings("policies/approval/a.toml", head("ApprovalPolicy", "a") + "anyHost = {}\n"),
            std::vector<std::string>{});
}

TEST(ValidateSpecObject, RouteOutputs) {
  const std::string telegraf_error =
      "spec.invalid_route | a telegraf route's output is { plugin = \"outputs.<plugin>\", options = { \u2026 } } | "
      "spec.output";
  const std::string elastic_error = "spec.invalid_route | an elastic-agent route's output needs a type | spec.output";
  struct Case {
    std::string agent_kind;
    std::string output;
    std::string error;  // empty: passes
  };
  // A telegraf output needs a string plugin made of outputs. followed by a lower-case name, may
  // add options and nothing else. Vector wants the sinks. prefix instead. Elastic-agent needs a
  // string type and accepts other keys such as hosts.
  const std::vector<Case> cases = {
      {"telegraf", R"({ plugin = "outputs.influxdb_v2" })", ""},
      {"telegraf", R"({ plugin = "outputs.influxdb_v2", options = { a = 1 } })", ""},
      {"telegraf", R"({ plugin = "outputs." })", telegraf_error},
      {"telegraf", R"({ plugin = "output.influxdb" })", telegraf_error},
      {"telegraf", R"({ plugin = "outputs.Influx" })", telegraf_error},
      {"telegraf", R"({ plugin = 5 })", telegraf_error},
      {"telegraf", R"({ options = {} })", telegraf_error},
      {"telegraf", R"({ plugin = "outputs.file", name = "x" })", telegraf_error},
      {"vector", R"({ plugin = "sinks.loki" })", ""},
      {"vector", R"({ plugin = "outputs.loki" })",
       "spec.invalid_route | a vector route's output is { plugin = \"sinks.<plugin>\", options = { \u2026 } } | "
       "spec.output"},
      {"elastic-agent", R"({ type = "elasticsearch", hosts = [] })", ""},
      {"elastic-agent", R"({ hosts = [] })", elastic_error},
      {"elastic-agent", R"({ type = 1 })", elastic_error},
  };
  for (const Case& c : cases) {
    // Each case is a Route under routes/ with only agentKind and output set, so the output rule is
    // the only finding expected.
    std::string text = head("Route", "r") + "agentKind = \"" + c.agent_kind + "\"\noutput = " + c.output + "\n";
    std::vector<std::string> expected;
    if (!c.error.empty()) expected.push_back(c.error);
    EXPECT_EQ(findings("routes/r.toml", text), expected) << c.output;
  }
}

// The interval is fixed at 1m. The timeout is passed as text so cases can use strings that do not
// parse, and target and secrets are inserted as whole lines.
std::string journey(const std::string& timeout, const std::string& target, const std::string& script = "x",
                    const std::string& secrets = "") {
  return head("Journey", "j") + "interval = \"1m\"\ntimeout = \"" + timeout + "\"\nselector = {}\nscript = \"" +
         script + "\"\n" + target + "\n" + secrets;
}

// In the secrets case the findings come for A first, then DB-PASS's name finding before its
// secretRef finding; DB_PASS with secretRef db_pass gives none.
TEST(ValidateSpecObject, Journeys) {
  const std::string browser = "browser = { startUrl = \"https://x\" }";
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {journey("60s", browser), {}},
      {journey("1m", "browser = { startUrl = \"http://\" }"), {}},
      {journey("60.5s", browser), {}},
      {journey("61s", browser), {"journey.timeout | timeout is at most 60s | spec.timeout"}},
      {journey("abc", browser), {"spec.invalid_duration | invalid duration \"abc\" | spec.timeout"}},
      {journey("1m1s", browser), {"journey.timeout | timeout is at most 60s | spec.timeout"}},
      {journey("1s", "browser = { startUrl = \"https://x\" }\ndesktop = { app = \" \" }"),
       {"journey.target | a journey has either browser or desktop | spec"}},
      {journey("1s", ""), {"journey.target | a journey has either browser or desktop | spec"}},
      {journey("1s", "desktop = { app = \"\u3000\\t\" }"),
       {"journey.app | desktop.app names the app to start | spec.desktop.app"}},
      {journey("1s", "browser = { startUrl = \"ftp://x\" }"),
       {"journey.start_url | startUrl must be an http(s) URL | spec.browser.startUrl"}},
      {journey("1s", "browser = { startUrl = \"HTTPS://x\" }"),
       {"journey.start_url | startUrl must be an http(s) URL | spec.browser.startUrl"}},
      {journey("1s", "browser = { startUrl = \"example.com\" }"),
       {"journey.start_url | startUrl must be an http(s) URL | spec.browser.startUrl"}},
      {journey("1s", browser, "x",
               "secrets = { DB-PASS = { secretRef = \"db-pass\" }, DB_PASS = { secretRef = \"db_pass\" }, "
               "A = { secretRef = \"\" } }"),
       {"journey.secret_name | secretRef \"\" is not a Secret name | spec.secrets.A",
        "journey.secret_name | secret name \"DB-PASS\" must match [A-Za-z0-9_]+ | spec.secrets.DB-PASS",
        "journey.secret_name | secretRef \"db-pass\" is not a Secret name | spec.secrets.DB-PASS"}},
  };
  // The text, cut to 300 characters, labels a failing case.
  for (const Case& c : cases) EXPECT_EQ(findings("journeys/j.toml", c.text), c.expected) << c.text.substr(0, 300);
}

// A script over the text limit cannot come from a file; the rule still
// holds for an object built otherwise.
TEST(ValidateSpecObject, JourneyScriptSize) {
  // A script of 262144 bytes, exactly 256 KiB, passes, so the limit is inclusive. Two more bytes
  // make 262146 and give script_size, which shows the size is counted in bytes.
  SpecObject object = parse_spec_document(parse_spec_toml(journey("1s", "browser = { startUrl = \"https://x\" }")));
  std::get<Journey>(object.spec).script = std::string(262144, 's');
  EXPECT_EQ(finding_lines(validate_spec_object("journeys/j.toml", object), "journeys/j.toml"),
            std::vector<std::string>{});
  std::get<Journey>(object.spec).script += "\xc3\xa9";
  EXPECT_EQ(finding_lines(validate_spec_object("journeys/j.toml", object), "journeys/j.toml"),
            std::vector<std::string>{"journey.script_size | script is larger than 256 KiB | spec.script"});
}

TEST(ValidateSpecObject, RolloutPolicyGuardrails) {
  auto policy = [](const std::string& stages, const std::string& guardrails) {
    return findings("policies/rollout/p.toml", head("RolloutPolicy", "p") + kAppliesTo + "stages = " + stages +
                                                   "\nguardrails = " + guardrails + "\n");
  };
  const std::string stage = "[{ name = \"a\", selector = {}, bakeTime = \"1h\" }]";
  const std::string range = "rollout.guardrail_range | guardrails are ratios between 0 and 1 | spec.guardrails";
  // Both 0 and 1 pass, so both bounds of the ratio range are inclusive.
  EXPECT_EQ(policy(stage, "{ minInSyncRatio = 0, maxHealthRegression = 1, maxNotReporting = 0.5 }"),
            std::vector<std::string>{});
  // Each ratio outside [0, 1] gives its own finding with the same path, so three bad ratios give
  // three identical lines.
  EXPECT_EQ(policy(stage, "{ minInSyncRatio = -0.01, maxHealthRegression = 1.01, maxNotReporting = 2 }"),
            (std::vector<std::string>{range, range, range}));
  // The empty stages list is reported first, then the range finding for the one guardrail given;
  // ratios left out are not reported.
  EXPECT_EQ(
      policy("[]", "{ minInSyncRatio = 1.5 }"),
      (std::vector<std::string>{"rollout.no_stages | a RolloutPolicy needs at least one stage | spec.stages", range}));
}

TEST(ValidateSpecObject, SettingsRules) {
  // Telemetry intervals pass from 15s to 300s inclusive in any unit (5m, 300s), and fail at 14s,
  // at 301s and for fractions such as 15.5s. In the mixed vector case the findings run telemetry,
  // heartbeat duration, render level, which is the order check(VectorSettings) adds them. An
  // elastic-agent pollTimeout of "1" has no unit and fails, while renderLevel 1 passes.
  const std::string telemetry =
      "vector.telemetry_interval | telemetry.interval must be whole seconds from 15s to 5m | "
      "spec.telemetry.interval";
  struct Case {
    std::string name;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"vector", "telemetry = { interval = \"15s\" }", {}},
      {"vector", "telemetry = { interval = \"5m\" }", {}},
      {"vector", "telemetry = { interval = \"300s\" }", {}},
      {"vector", "telemetry = { interval = \"14s\" }", {telemetry}},
      {"vector", "telemetry = { interval = \"301s\" }", {telemetry}},
      {"vector", "telemetry = { interval = \"15.5s\" }", {telemetry}},
      {"vector",
       "telemetry = { interval = \"abc\" }\nrenderLevel = 0\nheartbeat = { interval = \"x\" }",
       {telemetry, "spec.invalid_duration | invalid duration \"x\" | spec.heartbeat.interval",
        "settings.render_level | renderLevel starts at 1 | spec.renderLevel"}},
      {"elastic-agent",
       "pollTimeout = \"1\"\nupgradeSourceUri = \"http://a\"\nrenderLevel = 1",
       {"spec.invalid_duration | invalid duration \"1\" | spec.pollTimeout",
        "settings.upgrade_source | upgradeSourceUri \"http://a\" is not an https:// URL | spec.upgradeSourceUri"}},
      {"elastic-agent", "upgradeSourceUri = \"https://a\"", {}},
      {"journeys", "renderLevel = 0", {"settings.render_level | renderLevel starts at 1 | spec.renderLevel"}},
      {"retention", "silentAgents = \"1d\"", {}},
      {"retention", "silentAgents = \"24h\"", {}},
      {"retention", "silentAgents = \"1x\"", {"spec.invalid_duration | invalid duration \"1x\" | spec.silentAgents"}},
      {"retention",
       "statusEvents = \"a\"\ndiagnostics = \"b\"\nsilentAgents = \"23h\"",
       {"spec.invalid_duration | invalid duration \"a\" | spec.statusEvents",
        "spec.invalid_duration | invalid duration \"b\" | spec.diagnostics",
        "settings.silent_agents | silentAgents \"23h\" is shorter than 1d | spec.silentAgents"}},
      {"alerting",
       "labels = [\"team\", \"team\", \"a\", \"a\"]",
       {"settings.alerting | labels must be distinct | spec.labels"}},
      {"alerting",
       "labels = [\"_\", \"_x\"]\nrequiredTags = [\"1abc\"]\nrequiredAnyTags = [\"__name\"]\nforbiddenTags = "
       "[\"a-b\"]\n"
       "forbiddenAlertLabels = [\"\"]",
       {"settings.alerting | \"1abc\" is not a label name | spec",
        "settings.alerting | \"__name\" is not a label name | spec",
        "settings.alerting | \"a-b\" is not a label name | spec",
        "settings.alerting | \"\" is not a label name | spec"}},
      {"assistant", "defaultModel = \"m\"", {}},
  };
  // Each settings object sits at settings/<name>.toml with a metadata name equal to the stem.
  // Retention cases show that 1d and 24h both meet the one-day minimum. Alerting names pass with a
  // leading letter or underscore, and fail with a leading digit, a double underscore, a hyphen or
  // when empty.
  for (const Case& c : cases) {
    EXPECT_EQ(findings("settings/" + c.name + ".toml", head("Settings", c.name) + c.body + "\n"), c.expected)
        << c.name << ": " << c.body;
  }
}

TEST(ValidateSpecObject, Placements) {
  auto placement = [](const std::string& body) {
    // Every case has among and count, so only label, grace and spread vary.
    return findings("placements/p.toml", head("Placement", "p") + "among = {}\ncount = 1\n" + body + "\n");
  };
  EXPECT_EQ(placement("label = { primary = \"true\" }\ngrace = \"5m\"\nspread = \"zone\""), std::vector<std::string>{});
  EXPECT_EQ(placement("label = {}"),
            std::vector<std::string>{"placement.label | label sets exactly one key | spec.label"});
  // An unparsable grace keeps the spec.invalid_duration code but words its message as invalid
  // grace. A label with three keys gives the one-key finding and then one finding per bad key: B
  // for its upper case and c for its value. Spread must be lower case.
  EXPECT_EQ(placement("label = { a = \"x\", B = \"y\", c = \"\\u0007\" }\ngrace = \"5x\"\nspread = \"Zone\""),
            (std::vector<std::string>{"placement.label | label sets exactly one key | spec.label",
                                      "placement.label | invalid label \"B\" | spec.label",
                                      "placement.label | invalid label \"c\" | spec.label",
                                      "spec.invalid_duration | invalid grace \"5x\" | spec.grace",
                                      "placement.spread | invalid spread key \"Zone\" | spec.spread"}));
}

TEST(ValidateSpecObject, LayerAndTemplateChecksStandAtTheirPlace) {
  const std::string layer =
      "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n[metadata]\nname = \"Web\"\nowner = \"a\"\n"
      "[spec]\n" +
      kLayerBody +
      "tags = { \"\" = \"x\" }\n[spec.uses.Bad]\ntemplate = \"cpu\"\n"
      "[spec.instances.\"inputs.Cpu\"]\n";
  // Layer and Template findings are not grouped at the end. The name finding comes first, then the
  // instance key, use name and tag findings in the order the Layer rules run.
  EXPECT_EQ(findings("layers/web.toml", layer),
            (std::vector<std::string>{
                "spec.invalid_name | invalid Layer name \"Web\" | metadata.name",
                "spec.instance_key | instance key \"inputs.Cpu\" must be <section>.<plugin>[.<name>] | "
                "spec.instances.\"inputs.Cpu\"",
                "template.use_name | use name \"Bad\" must match [a-z0-9][a-z0-9_-]*, at most 63 characters | "
                "spec.uses.Bad",
                "spec.invalid_tag | empty tag key | spec.tags"}));
  // A Template with no instances is reported after its upper-case name finding.
  EXPECT_EQ(
      findings("templates/t.toml", head("Template", "T") + "agentKind = \"telegraf\"\n"),
      (std::vector<std::string>{"spec.invalid_name | invalid Template name \"T\" | metadata.name",
                                "template.no_instances | a template needs at least one instance | spec.instances"}));
  // A vector Bundle's instance key must start with one of the vector sections, so inputs.x is
  // rejected with the list of allowed sections.
  EXPECT_EQ(findings("bundles/b.toml", head("Bundle", "b") + "agentKind = \"vector\"\n[spec.instances.\"inputs.x\"]\n"),
            std::vector<std::string>{
                "spec.instance_key | instance key \"inputs.x\": section must be one of sources, transforms, sinks, "
                "enrichment_tables, settings | spec.instances.\"inputs.x\""});
}

}  // namespace
}  // namespace qm::spec
