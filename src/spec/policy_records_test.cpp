/*
 * Checks that each policy record reads from Json, writes back the same Json and reads that again
 * into an equal record, and that bad input fails with an exact message. Each error message starts
 * with the path to the field at fault, with dots for fields and brackets for list positions. The
 * tables of cases pin down both that path and the wording.
 */
#include "spec/policy_records.h"

#include <gtest/gtest.h>

#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;
using testing::json;
using testing::read_error;

// Only appliesTo and stages are given, so every optional field must come out at its default.
TEST(RolloutPolicyTest, MinimalPolicy) {
  RolloutPolicy policy = read_typed<RolloutPolicy>(json(R"({
      "appliesTo": {"agentKinds": ["telegraf", "vector"]},
      "stages": [{"name": "canary", "selector": {}}]})"));
  EXPECT_EQ(policy.applies_to.agent_kinds, (std::vector<AgentKind>{AgentKind::Telegraf, AgentKind::Vector}));
  ASSERT_EQ(policy.stages.size(), 1u);
  EXPECT_FALSE(policy.stages[0].bake_time);
  EXPECT_TRUE(policy.stages[0].windows.empty());
  EXPECT_FALSE(policy.stages[0].approval);
  EXPECT_TRUE(policy.stages[0].selector.empty());
  EXPECT_EQ(policy.guardrails, Guardrails{});
  // The written form drops the stage's empty optional fields but still writes guardrails as an
  // empty table.
  EXPECT_EQ(serialize_rollout_policy(policy), json(R"({
      "appliesTo": {"agentKinds": ["telegraf", "vector"]},
      "stages": [{"name": "canary", "selector": {}}],
      "guardrails": {}})"));
  // Reading the written form again must give an equal policy, which closes the round trip.
  EXPECT_EQ(read_typed<RolloutPolicy>(serialize_rollout_policy(policy)), policy);
}

// Sets every optional field, then checks the exact written form, integer-to-float writing,
// unchecked ratios, the positional stage form and that window texts pass through unread.
TEST(RolloutPolicyTest, FullPolicyRoundTrips) {
  Json full = json(R"({
      "appliesTo": {"agentKinds": ["elastic-agent"]},
      "stages": [
        {"name": "canary", "selector": {"matchLabels": {"ring": "0"}}, "bakeTime": "1h",
         "windows": [{"days": ["Mon", "Tue"], "from": "09:00", "to": "17:00",
                      "timeZone": "Europe/Berlin"}],
         "approval": true},
        {"name": "rest", "selector": {}}],
      "guardrails": {"minInSyncRatio": 1.0, "maxHealthRegression": 0.05,
                     "maxNotReporting": 0.1}})");
  RolloutPolicy policy = read_typed<RolloutPolicy>(full);
  // Every field is set here, so the written Json must equal the input exactly.
  EXPECT_EQ(serialize_rollout_policy(policy), full);
  EXPECT_EQ(read_typed<RolloutPolicy>(serialize_rollout_policy(policy)), policy);
  // A whole decimal is written as a float.
  RolloutPolicy whole = read_typed<RolloutPolicy>(json(R"({
      "appliesTo": [["vector"]], "stages": [], "guardrails": {"minInSyncRatio": 1}})"));
  // The input uses the positional form of AppliesTo, a list whose one element is the kind list.
  Json written = serialize_rollout_policy(whole);
  // The guardrail was read from the integer 1 yet must be written as a floating-point number.
  EXPECT_TRUE(written["guardrails"]["minInSyncRatio"].is_number_float());
  // An empty stage list is still written, as an empty array.
  EXPECT_EQ(written["stages"], Json::array());
  // Out-of-range ratios read; the rule checks report them.
  EXPECT_EQ(read_typed<Guardrails>(json(R"({"maxNotReporting": 1.5, "minInSyncRatio": -1})")).max_not_reporting, 1.5);
  // A stage in positional form.
  Stage stage = read_typed<Stage>(json(R"(["canary", {"matchLabels": {"a": "b"}}])"));
  // The two positions fill name and selector in field order.
  EXPECT_EQ(stage.name, "canary");
  EXPECT_EQ(stage.selector.match_labels.at("a"), "b");
  // Window texts are not looked into.
  EXPECT_EQ(read_typed<Window>(json(R"({"days": [], "from": "x", "to": "", "timeZone": "?"})")),
            (Window{{}, "x", "", "?"}));
}

TEST(RolloutPolicyTest, Errors) {
  // A valid appliesTo prefix, so each case built on it fails on a later field.
  const std::string base = R"("appliesTo": {"agentKinds": ["telegraf"]}, )";
  // A missing field is reported at the path of the record that lacks it, and an unknown or
  // mistyped field at its own path. With both required fields absent, as in the first case,
  // appliesTo is the one named.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})", "missing field `appliesTo`"},
      {R"({"appliesTo": {"agentKinds": []}})", "missing field `stages`"},
      {"{" + base + R"("stages": [{"name": "a"}]})", "stages[0]: missing field `selector`"},
      {"{" + base + R"("stages": [{"selector": {}}]})", "stages[0]: missing field `name`"},
      {"{" + base +
           R"("stages": [{"name": "a", "selector": {}, "windows": [
               {"days": [], "from": "a", "to": "b", "timeZone": "UTC"},
               {"days": [], "from": "a", "to": "b"}]}]})",
       "stages[0].windows[1]: missing field `timeZone`"},
      {"{" + base + R"("stages": [{"name": "a", "selector": {}, "window": []}]})",
       "stages[0].window: unknown field `window`, expected one of `name`, `selector`, "
       "`bakeTime`, `windows`, `approval`"},
      {"{" + base + R"("stages": [{"name": "a", "selector": "all"}]})", "stages[0].selector: selector must be a table"},
      {"{" + base + R"("stages": [{"name": "a", "selector": {}, "windows": [
               {"days": "Mon", "from": "a", "to": "b", "timeZone": "UTC"}]}]})",
       R"(stages[0].windows[0].days: invalid type: string "Mon", expected a sequence)"},
      {"{" + base + R"("stages": [["a"]]})", "stages[0]: invalid length 1, expected struct Stage with 5 elements"},
      {R"({"appliesTo": {"agentKinds": ["telegraf", "beats"]}, "stages": []})",
       "appliesTo.agentKinds[1]: unknown variant `beats`, expected one of `telegraf`, "
       "`elastic-agent`, `quillmesh-agent`, `vector`"},
      {R"({"appliesTo": {"agentKinds": ["Telegraf"]}, "stages": []})",
       "appliesTo.agentKinds[0]: unknown variant `Telegraf`, expected one of `telegraf`, "
       "`elastic-agent`, `quillmesh-agent`, `vector`"},
      {R"({"appliesTo": {"agentKinds": [1]}, "stages": []})",
       "appliesTo.agentKinds[0]: invalid type: integer `1`, expected string or map"},
      {R"({"appliesTo": {}, "stages": []})", "appliesTo: missing field `agentKinds`"},
      {R"({"appliesTo": {"kinds": []}, "stages": []})",
       "appliesTo.kinds: unknown field `kinds`, expected `agentKinds`"},
      {R"({"appliesTo": [], "stages": []})", "appliesTo: invalid length 0, expected struct AppliesTo with 1 element"},
      {"{" + base + R"("stages": [], "guardrails": {"minInSyncRatio": "high"}})",
       R"(guardrails.minInSyncRatio: invalid type: string "high", expected f64)"},
      {"{" + base + R"("stages": [], "guardrails": {"maxErrors": 1}})",
       "guardrails.maxErrors: unknown field `maxErrors`, expected one of `minInSyncRatio`, "
       "`maxHealthRegression`, `maxNotReporting`"},
      {R"([])", "invalid length 0, expected struct RolloutPolicy with 3 elements"},
      {R"([{"agentKinds": []}])", "invalid length 1, expected struct RolloutPolicy with 3 elements"},
      {R"(1.5)", "invalid type: floating point `1.5`, expected struct RolloutPolicy"},
  };
  // Streaming the input text makes a failing case show which one it was.
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(read_error<RolloutPolicy>(text), message) << text;
  }
}

TEST(ApprovalPolicyTest, ReadsAndWrites) {
  // Only anyHost is required; writing the bare policy must not add requireExternalRef or
  // externalRefPattern.
  ApprovalPolicy bare = read_typed<ApprovalPolicy>(json(R"({"anyHost": {}})"));
  EXPECT_FALSE(bare.require_external_ref);
  EXPECT_FALSE(bare.external_ref_pattern);
  EXPECT_EQ(serialize_approval_policy(bare), json(R"({"anyHost": {}})"));
  Json full = json(R"({"anyHost": {"matchLabels": {"env": "prod"}}, "requireExternalRef": true,
                       "externalRefPattern": "^CHG[0-9]+$"})");
  EXPECT_EQ(serialize_approval_policy(read_typed<ApprovalPolicy>(full)), full);

  // The integer 1 is not taken as true, because requireExternalRef needs a Json boolean.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})", "missing field `anyHost`"},
      {R"({"anyHost": "prod"})", "anyHost: selector must be a table"},
      {R"({"anyHost": {}, "requireExternalRef": 1})",
       "requireExternalRef: invalid type: integer `1`, expected a boolean"},
      {R"({"anyHost": {}, "pattern": ""})",
       "pattern: unknown field `pattern`, expected one of `anyHost`, `requireExternalRef`, "
       "`externalRefPattern`"},
      {R"([])", "invalid length 0, expected struct ApprovalPolicy with 3 elements"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(read_error<ApprovalPolicy>(text), message) << text;
  }
}

TEST(PlacementTest, ReadsAndWrites) {
  // A count of 0 and an empty label table are both valid and written back as given.
  Placement zero = read_typed<Placement>(json(R"({"among": {}, "count": 0, "label": {}})"));
  EXPECT_EQ(zero.count, 0u);
  EXPECT_EQ(serialize_placement(zero), json(R"({"among": {}, "count": 0, "label": {}})"));
  // 4294967295 is the largest u32, so the edge of the range must read and round-trip.
  Json full = json(R"({"among": {"matchLabels": {"role": "db"}}, "count": 4294967295,
                       "spread": "zone", "label": {"primary": "true"}, "grace": "10m"})");
  Placement placement = read_typed<Placement>(full);
  EXPECT_EQ(serialize_placement(placement), full);
  EXPECT_EQ(read_typed<Placement>(serialize_placement(placement)), placement);
  // The count must come out as an unsigned Json number, not a signed or float one.
  EXPECT_TRUE(serialize_placement(placement)["count"].is_number_unsigned());

  // label is required even though it may be empty; the first case omits only it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"among": {}, "count": 1})", "missing field `label`"},
      {R"({"count": 1, "label": {}})", "missing field `among`"},
      {R"({"among": {}, "count": -1, "label": {}})", "count: invalid value: integer `-1`, expected u32"},
      {R"({"among": {}, "count": 4294967296, "label": {}})",
       "count: invalid value: integer `4294967296`, expected u32"},
      {R"({"among": {}, "count": 2.5, "label": {}})", "count: invalid type: floating point `2.5`, expected u32"},
      {R"({"among": {}, "count": 3.0, "label": {}})", "count: invalid type: floating point `3.0`, expected u32"},
      {R"([{}, 1])", "invalid length 3, expected struct Placement with 5 elements"},
      {R"([{}, 1, "zone"])", "invalid length 3, expected struct Placement with 5 elements"},
      {R"([{}])", "invalid length 1, expected struct Placement with 5 elements"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(read_error<Placement>(text), message) << text;
  }
}

}  // namespace
}  // namespace qm::spec
