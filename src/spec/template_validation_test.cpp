/*
 * Tests parse_param_value case by case for every parameter type, and validate_template on template
 * bodies built from TOML text. findings_of turns the diagnostics into "code | message | path"
 * lines, so each case states its findings in the order the checks ran. A last test makes sure an
 * alert rule whose rendered size would be enormous is refused as too long.
 */
#include "spec/template_validation.h"

#include <gtest/gtest.h>

#include "spec/model_test_support.h"
#include "spec/test_support.h"

namespace qm::spec {
namespace {

using testing::body_of;
using testing::finding_lines;
using testing::json;

TEST(ParseParamValue, EachTypeAcceptsItsValues) {
  struct Case {
    ParamType type;
    std::vector<std::string> values;
    std::string value;
    std::optional<std::string> message;
  };
  // 18446744073709551615 still counts as an integer. "60s" fails against "1m" because the listed
  // values are compared as text, not as durations. "x" with a list fails as a duration first.
  const std::vector<Case> cases = {
      {ParamType::String, {}, R"("any")", std::nullopt},
      {ParamType::String, {"slow", "medium"}, R"("fast")", R"("fast" is not one of slow, medium)"},
      {ParamType::String, {"slow", "medium"}, R"("medium")", std::nullopt},
      {ParamType::String, {}, "1", "expected a string"},
      {ParamType::Integer, {}, "-3", std::nullopt},
      {ParamType::Integer, {}, "18446744073709551615", std::nullopt},
      {ParamType::Integer, {}, "1.0", "expected a integer"},
      {ParamType::Number, {}, "3", std::nullopt},
      {ParamType::Number, {}, "2.5", std::nullopt},
      {ParamType::Number, {}, R"("3")", "expected a number"},
      {ParamType::Boolean, {}, "false", std::nullopt},
      {ParamType::Boolean, {}, "0", "expected a boolean"},
      {ParamType::Duration, {}, R"("1h30m")", std::nullopt},
      {ParamType::Duration, {}, R"("5x")", "expected a duration"},
      {ParamType::Duration, {"1m", "5m"}, R"("60s")", R"("60s" is not one of 1m, 5m)"},
      {ParamType::Duration, {"1m", "5m"}, R"("x")", "expected a duration"},
      {ParamType::List, {}, R"([1, "a"])", std::nullopt},
      {ParamType::List, {}, "{}", "expected a list"},
      {ParamType::Table, {}, R"({"a": 1})", std::nullopt},
      {ParamType::Table, {}, R"({"secretRef": "db"})", "expected a table"},
      {ParamType::Secret, {}, R"({"secretRef": "db", "key": 1})", std::nullopt},
      {ParamType::Secret, {}, R"({"secretRef": 5})", "expected a secret"},
      {ParamType::Secret, {}, R"("db")", "expected a secret"},
  };
  for (const Case& c : cases) {
    // A fresh Param per case, with only the type and values set, so the other fields keep their
    // defaults.
    Param param;
    param.type = c.type;
    param.values = c.values;
    EXPECT_EQ(parse_param_value(param, json(c.value)), c.message) << param_type_name(c.type) << " " << c.value;
  }
}

// Common header for every test body; findings_of appends the [spec] table and its agentKind after
// it.
const std::string kHead = "apiVersion = \"v1alpha1\"\nkind = \"Template\"\n[metadata]\nname = \"t\"\nowner = \"web\"\n";

// The findings of one template body, in the order the checks ran.
std::vector<std::string> findings_of(const std::string& agent_kind, const std::string& body) {
  // The body is appended after agentKind, so its keys belong to [spec] until its first table
  // header.
  TemplateSpec spec = body_of<TemplateSpec>(kHead + "[spec]\nagentKind = \"" + agent_kind + "\"\n" + body);
  std::vector<core::Diagnostic> out;
  validate_template("templates/t.toml", spec, out);
  return finding_lines(out, "templates/t.toml");
}

TEST(ValidateTemplate, FindingsInCheckOrder) {
  const std::string cpu = "[spec.instances.\"inputs.cpu\"]\n";
  const std::string kUseTag = "useTag = \"check\"\n";
  // Exactly at the 63-byte limit for parameter names; with "b" appended it is one byte over.
  const std::string name63(63, 'a');
  // 128 bytes with a capital first letter, which is accepted; with "c" appended it becomes 129
  // bytes and is refused.
  const std::string alert128 = "A" + std::string(127, 'b');
  struct Case {
    const char* what;
    std::string agent_kind;
    std::string body;
    std::vector<std::string> expected;
  };
  // In "marker fields", Applied collides with the preset "applied" marker and max_cpu collides
  // with maxCpu. "Same tagged forEach twice" records a single pair. In the elastic-agent case the
  // tags still count, giving two pairs. "Both expr and absent" stops before the bad window, for
  // and label.
  const std::vector<Case> cases = {
      {"valid", "telegraf", cpu, {}},
      {"no instances",
       "telegraf",
       "",
       {"template.no_instances | a template needs at least one instance | spec.instances"}},
      {"name lengths",
       "telegraf",
       cpu + "[spec.params." + name63 + "]\ntype = \"string\"\n[spec.params." + name63 +
           "b]\ntype = \"string\"\n[spec.params.X]\ntype = \"string\"\n[spec.params.x_1]\ntype = \"string\"\n"
           "[spec.params.1x]\ntype = \"string\"\n",
       {"template.param_name | parameter name \"1x\" must match [A-Za-z][A-Za-z0-9_]* | spec.params.1x",
        "template.param_name | parameter name \"" + name63 + "b\" must match [A-Za-z][A-Za-z0-9_]* | spec.params." +
            name63 + "b"}},
      {"required with refused default",
       "telegraf",
       cpu + "[spec.params.n]\ntype = \"integer\"\nrequired = true\ndefault = 1.0\n",
       {"template.param_default | default of n: expected a integer | spec.params.n",
        "template.param_default | parameter n is required and has a default | spec.params.n"}},
      {"alert parameter in a vector template",
       "vector",
       "[spec.instances.\"sources.file.logs\"]\n[spec.params.level]\ntype = \"string\"\nalert = true\n",
       {"template.alert_param | alert parameter level must be an integer or number | spec.params.level",
        "template.alerts_telegraf | alert parameters are for telegraf templates | spec.params.level"}},
      {"marker fields",
       "telegraf",
       cpu + "[spec.params.maxCpu]\ntype = \"number\"\nalert = true\n[spec.params.max_cpu]\ntype = \"number\"\nalert = "
             "true\n"
             "[spec.params.Applied]\ntype = \"integer\"\nalert = true\n",
       {"template.alert_param | alert parameter Applied repeats or reserves a marker field | spec.params.Applied",
        "template.alert_param | alert parameter max_cpu repeats or reserves a marker field | spec.params.max_cpu"}},
      {"same tagged forEach twice; markers and two-part keys",
       "telegraf",
       "[spec.params.p]\ntype = \"list\"\n"
       "[spec.instances.\"inputs.a\"]\nforEach = { param = \"p\", tag = \"_\" }\n"
       "[spec.instances.\"inputs.b\"]\nforEach = { param = \"p\", tag = \"_\" }\n"
       "[spec.instances.\"inputs.marker\"]\n[spec.instances.\"inputs.cpu.marker_2\"]\n",
       {}},
      {"forEach tag outside telegraf is still counted",
       "elastic-agent",
       "[spec.params.p]\ntype = \"list\"\n"
       "[spec.instances.\"inputs.a\"]\nforEach = { param = \"p\", tag = \"template\" }\n"
       "[spec.instances.\"inputs.b\"]\nforEach = { param = \"p\", tag = \"b\" }\n",
       {"template.tags_telegraf | forEach tags are for telegraf templates | spec.instances.\"inputs.a\"",
        "template.tag | inputs.a: invalid or reserved forEach tag \"template\" | spec.instances.\"inputs.a\"",
        "template.tags_telegraf | forEach tags are for telegraf templates | spec.instances.\"inputs.b\"",
        "template.for_each | every tagged forEach of a template names the same parameter and tag | spec.instances"}},
      {"reserved forEach tags, a forEach tag equal to useTag, a listed string parameter",
       "telegraf",
       "useTag = \"_\"\n[spec.params.p]\ntype = \"list\"\n"
       "[spec.params.mode]\ntype = \"string\"\nvalues = [\"slow\", \"medium\"]\n"
       "[spec.instances.\"inputs.a\"]\nforEach = { param = \"p\", tag = \"_\" }\n"
       "[spec.instances.\"inputs.b\"]\nforEach = { param = \"p\", tag = \"host\" }\n"
       "[spec.instances.\"inputs.c\"]\nforEach = { param = \"p\", tag = \"template_version\" }\n",
       {"template.tag | inputs.a: invalid or reserved forEach tag \"_\" | spec.instances.\"inputs.a\"",
        "template.tag | inputs.b: invalid or reserved forEach tag \"host\" | spec.instances.\"inputs.b\"",
        "template.tag | inputs.c: invalid or reserved forEach tag \"template_version\" | spec.instances.\"inputs.c\"",
        "template.for_each | every tagged forEach of a template names the same parameter and tag | spec.instances"}},
      {"vector two-part key",
       "vector",
       "[spec.instances.\"sources.marker\"]\n",
       {"template.vector_name | sources.marker: vector template instances are named (<section>.<type>.<name>), "
        "the name joins the component id | spec.instances.\"sources.marker\""}},
      {"alert names and labels",
       "telegraf",
       kUseTag + cpu +
           ""
           "[spec.alerts." +
           alert128 +
           "]\nexpr = \"up\"\nwindow = \"5m\"\nfor = \"1m\"\nlabels = { host = \"a\", template = \"b\" }\n"
           "[spec.alerts." +
           alert128 + "c]\nexpr = \"up\"\nwindow = \"5m\"\nfor = \"1m\"\n",
       {"template.alert_name | alert name \"" + alert128 + "c\" must match [A-Z][A-Za-z0-9_]* | spec.alerts." +
        alert128 + "c"}},
      {"both expr and absent stop the alert",
       "telegraf",
       kUseTag + cpu +
           "[spec.alerts.x]\nexpr = \"(\"\nabsent = \"(\"\nwindow = \"?\"\nfor = \"?\"\nlabels = { 1x = \"a\" }\n",
       {"template.alert_name | alert name \"x\" must match [A-Z][A-Za-z0-9_]* | spec.alerts.x",
        "template.alert | alert x has either expr or absent | spec.alerts.x"}},
      {"alert checks in order",
       "telegraf",
       kUseTag + cpu +
           "[spec.params.t]\ntype = \"number\"\n"
           "[spec.alerts.High]\nexpr = \"x > $param.t and $param.u\"\nwindow = \"5x\"\nfor = \"1y\"\nlabels = { __n = "
           "\"a\" }\n",
       {"spec.invalid_duration | alert High: invalid window \"5x\" | spec.alerts.High.window",
        "spec.invalid_duration | alert High: invalid for \"1y\" | spec.alerts.High.for",
        "template.alert_label | alert High: invalid label \"__n\" | spec.alerts.High",
        "template.alert_param | alert High: $param.t is no alert parameter | spec.alerts.High",
        "template.alert_param | alert High: $param.u is no alert parameter | spec.alerts.High",
        "template.promql | alert High: 1:124: parse error: bad number or duration syntax: \"5x\" | spec.alerts.High"}},
      {"missing parenthesis",
       "telegraf",
       kUseTag + cpu + "[spec.alerts.High]\nexpr = \"rate(x[$window]\"\nwindow = \"5m\"\nfor = \"1m\"\n",
       {"template.promql | alert High: 1:1: parse error: unclosed left parenthesis | spec.alerts.High"}},
  };
  // `what` names the failing case.
  for (const Case& c : cases) {
    EXPECT_EQ(findings_of(c.agent_kind, c.body), c.expected) << c.what;
  }
}

// Rendered in full, this rule would take some gigabytes: 30000 copies of a
// window of 200000 bytes. It is refused as too long without being built.
TEST(ValidateTemplate, AlertRuleTooLongToRender) {
  // "1s" repeated 100000 times makes a window of 200000 bytes.
  std::string window;
  for (int i = 0; i < 100000; ++i) window += "1s";
  std::string expr;
  // 30000 copies of $window would expand to 30000 × 200000, or 6 × 10^9 bytes, far above the
  // 1048576-byte limit in the message.
  for (int i = 0; i < 30000; ++i) expr += "$window";
  const std::string body = "useTag = \"check\"\n[spec.instances.\"inputs.cpu\"]\n[spec.alerts.High]\nexpr = \"" + expr +
                           "\"\nwindow = \"" + window + "\"\nfor = \"1m\"\n";
  EXPECT_EQ(findings_of("telegraf", body),
            std::vector<std::string>{"template.promql | alert High: 1:1: parse error: expression too long: more "
                                     "than 1048576 bytes | spec.alerts.High"});
}

}  // namespace
}  // namespace qm::spec
