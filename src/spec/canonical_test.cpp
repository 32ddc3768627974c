// The canonical writer: the layout of whole texts, the comments it writes
// back, and the forms of single values.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "spec/canonical.h"
#include "spec/model_test_support.h"
#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;
using testing::json;

// Spec keys keep the writer's order for a Layer, with precedence first, while the options have no
// such order and come out sorted, percpu before totalcpu. instances and inputs.cpu hold only a
// table, so they get no header of their own. The one header spells the whole path and quotes
// inputs.cpu because of its dot. The before comment stands above apiVersion, and the after comment
// follows name after two blanks.
TEST(CanonicalToml, LayerWorkedExample) {
  Json layer = json(R"({
    "apiVersion": "v1alpha1", "kind": "Layer",
    "metadata": {"name": "base", "owner": "admins"},
    "spec": {"precedence": 10, "agentKind": "telegraf",
             "selector": {"matchLabels": {"role": "db"}},
             "instances": {"inputs.cpu": {"options": {"totalcpu": true, "percpu": false}}}}})");
  DocumentComments comments;
  comments.before[{"apiVersion"}] = {"# Databases"};
  comments.after[{"metadata", "name"}] = "# stable";
  EXPECT_EQ(render_canonical_toml(layer, SpecKind::Layer, comments),
            "# Databases\n"
            "apiVersion = \"v1alpha1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "name = \"base\"  # stable\n"
            "owner = \"admins\"\n"
            "\n"
            "[spec]\n"
            "precedence = 10\n"
            "agentKind = \"telegraf\"\n"
            "selector = { matchLabels = { role = \"db\" } }\n"
            "\n"
            "[spec.instances.\"inputs.cpu\".options]\n"
            "percpu = false\n"
            "totalcpu = true\n");
}

// port renders inline in 58 bytes, in the order type, default, description. dsn inline would be 2
// + 15 + 2 + 15 + 2 + 95 + 2 = 133 bytes in any key order. That is over the 120-byte parameter
// limit tested below, so dsn gets its own section with sorted keys. alerts holds only the down
// table, so only [spec.alerts.down] is written, with keys in the order window, for, labels.
TEST(CanonicalToml, TemplateWorkedExample) {
  const std::string description = "Print the generated Prometheus rules, including earlier template alert versions";
  // Pins the description's length, on which the byte count of dsn's inline form depends.
  ASSERT_EQ(description.size(), 79u);
  Json templ = json(R"({
    "apiVersion": "v1alpha1", "kind": "Template",
    "metadata": {"name": "pg", "owner": "admins"},
    "spec": {"agentKind": "telegraf", "useTag": "pg",
             "params": {"port": {"type": "integer", "default": 5432, "description": "Port"},
                        "dsn": {"type": "secret", "required": true}},
             "alerts": {"down": {"window": "5m", "for": "5m", "labels": {"severity": "page"}}}}})");
  templ["spec"]["params"]["dsn"]["description"] = description;
  EXPECT_EQ(render_canonical_toml(templ, SpecKind::Template, {}),
            "apiVersion = \"v1alpha1\"\n"
            "kind = \"Template\"\n"
            "\n"
            "[metadata]\n"
            "name = \"pg\"\n"
            "owner = \"admins\"\n"
            "\n"
            "[spec]\n"
            "agentKind = \"telegraf\"\n"
            "useTag = \"pg\"\n"
            "\n"
            "[spec.params]\n"
            "port = { type = \"integer\", default = 5432, description = \"Port\" }\n"
            "\n"
            "[spec.params.dsn]\n"
            "description = \"" +
                description +
                "\"\n"
                "required = true\n"
                "type = \"secret\"\n"
                "\n"
                "[spec.alerts.down]\n"
                "window = \"5m\"\n"
                "for = \"5m\"\n"
                "labels = { severity = \"page\" }\n");
}

// One Layout case: a Bundle's spec as JSON, the comments to write back, and the expected text from
// the blank line after the owner line to the end.
struct LayoutCase {
  const char* name;
  const char* spec;  // the spec table of a Bundle as JSON
  DocumentComments comments;
  const char* expected;  // the text after the metadata block
};

// The text before the spec in every Layout case, matching the apiVersion, kind and metadata built
// in the loop below.
const char* const kHead = "apiVersion = \"v1alpha1\"\nkind = \"Bundle\"\n\n[metadata]\nname = \"b\"\nowner = \"o\"\n";

TEST(CanonicalToml, Layout) {
  // Comments above a table that gets no header move to the first header written below it, so #
  // spec and # inst both land above [spec.instances."inputs.cpu".options]. For an array of tables,
  // a comment on the array's own path is dropped, while one on element 1 stays above that
  // element's header. The empty second element still gets a header. The with table of x has five
  // keys, one past the four allowed inline, so it becomes [spec.x.with].
  const std::vector<LayoutCase> cases = {
      {"empty spec ends with its header", "{}", {}, "\n[spec]\n"},
      {"header-less spec hands its comments to the first section",
       R"({"instances": {"inputs.cpu": {"options": {"a": 1}}}})",
       {.before = {{{"spec"}, {"# spec"}}, {{"spec", "instances"}, {"# inst"}}}},
       "\n# spec\n# inst\n[spec.instances.\"inputs.cpu\".options]\na = 1\n"},
      {"header-less section after entries",
       R"({"agentKind": "telegraf", "instances": {"inputs.cpu": {"options": {"a": 1}}}})",
       {.before = {{{"spec", "instances", "inputs.cpu"}, {"# cpu"}},
                   {{"spec", "instances", "inputs.cpu", "options"}, {"# options"}}}},
       "\n[spec]\nagentKind = \"telegraf\"\n\n# cpu\n# options\n"
       "[spec.instances.\"inputs.cpu\".options]\na = 1\n"},
      {"arrays of tables get one header per element, with their comments",
       R"({"stages": [{"bakeTime": "1h", "name": "a"}, {}], "windows": [{"x": 1}]})",
       {.before = {{{"spec", "stages"}, {"# dropped"}}, {{"spec", "stages", "1"}, {"# second"}}}},
       "\n[[spec.stages]]\nname = \"a\"\nbakeTime = \"1h\"\n\n# second\n[[spec.stages]]\n\n"
       "[[spec.windows]]\nx = 1\n"},
      {"reference and label tables stay inline in arrays",
       R"({"a": [{"secretRef": "s"}], "b": [{"param": "p"}], "c": [{"each": true}],
           "d": [{"label": "l"}], "matchExpressions": [{"key": "k"}]})",
       {},
       "\n[spec]\na = [{ secretRef = \"s\" }]\nb = [{ param = \"p\" }]\nc = [{ each = true }]\n"
       "d = [{ label = \"l\" }]\nmatchExpressions = [{ key = \"k\" }]\n"},
      {"with is inline when small, a section with the allowance when not",
       R"({"w": {"with": {"a": 1}}, "x": {"with": {"a": 1, "b": 2, "c": 3, "d": 4, "e": 5}}})",
       {},
       "\n[spec.w]\nwith = { a = 1 }\n\n[spec.x.with]\na = 1\nb = 2\nc = 3\nd = 4\ne = 5\n"},
      {"an after comment of an inline table's key and of a section are dropped",
       R"({"agentKind": "vector", "selector": {"a": "b"}, "t": {"x": {"y": 1}}})",
       {.after = {{{"spec", "selector", "a"}, "# gone"}, {{"spec", "t"}, "# gone"}, {{"spec", "agentKind"}, "# kept"}}},
       "\n[spec]\nagentKind = \"vector\"  # kept\nselector = { a = \"b\" }\n\n[spec.t.x]\ny = 1\n"},
      {"a null member is an empty string", R"({"agentKind": null})", {}, "\n[spec]\nagentKind = \"\"\n"},
      {"trailing comments come last after one blank line",
       R"({"agentKind": "telegraf"})",
       {.trailing = {"# end", "# really"}},
       "\n[spec]\nagentKind = \"telegraf\"\n\n# end\n# really\n"},
  };
  // Each case gets a fresh Bundle whose spec is replaced, so the expected text always begins with
  // kHead.
  for (const LayoutCase& c : cases) {
    Json object = json(R"({"apiVersion": "v1alpha1", "kind": "Bundle",
                           "metadata": {"name": "b", "owner": "o"}})");
    object["spec"] = json(c.spec);
    EXPECT_EQ(render_canonical_toml(object, SpecKind::Bundle, c.comments), std::string(kHead) + c.expected) << c.name;
  }
}

TEST(CanonicalToml, SizeLimitsOfInlineTables) {
  // Under the allowance: 4 keys and 80 bytes inline, 81 bytes or 5 keys not.
  auto with_text = [](std::size_t bytes) {
    // { a = "…", b = 1, c = 2, d = 3 } is 31 bytes plus the text.
    return Json{{"a", std::string(bytes - 31, 'x')}, {"b", 1}, {"c", 2}, {"d", 3}};
  };
  // with_text(80) is 49 x's plus the 31-byte frame, exactly 80 bytes. The call with true accepts
  // it, while one more byte or a fifth key makes a section.
  EXPECT_EQ(render_canonical_value(with_text(80)).size(), 80u);
  EXPECT_TRUE(is_inline_table("t", with_text(80), true));
  EXPECT_FALSE(is_inline_table("t", with_text(81), true));
  EXPECT_FALSE(is_inline_table("t", json(R"({"a":1,"b":2,"c":3,"d":4,"e":5})"), true));
  // Without the true flag, a plain non-empty table is not inline. An empty one is inline, and so
  // is a table under the key labels even when nested three deep, or one holding secretRef beside a
  // nested table.
  EXPECT_FALSE(is_inline_table("t", json(R"({"a":1})"), false));
  EXPECT_TRUE(is_inline_table("t", json(R"({})"), false));
  EXPECT_TRUE(is_inline_table("labels", json(R"({"a":{"b":{"c":1}}})"), false));
  EXPECT_TRUE(is_inline_table("t", json(R"({"secretRef":"s","x":{"y":1}})"), false));
  // With the flag, a nested plain table still rules the inline form out, whereas nested tables
  // holding param or label do not.
  EXPECT_FALSE(is_inline_table("t", json(R"({"x":{"y":1}})"), true));
  EXPECT_TRUE(is_inline_table("t", json(R"({"x":{"param":"p"}, "y":{"label":"l"}})"), true));

  // A parameter: 120 bytes inline, 121 a section; a table default never.
  auto param = [](std::size_t bytes) {
    // { description = "…", type = "string" } is 37 bytes plus the text.
    return Json{{"type", "string"}, {"description", std::string(bytes - 37, 'x')}};
  };
  // param(120) is 83 x's inside the 37-byte frame, exactly 120 bytes.
  EXPECT_EQ(render_canonical_value(param(120)).size(), 120u);
  EXPECT_TRUE(fits_inline_param(param(120)));
  EXPECT_FALSE(fits_inline_param(param(121)));
  // A parameter of type table with a default is never inline, even when the default is empty.
  EXPECT_FALSE(fits_inline_param(json(R"({"type":"table","default":{}})")));
}

TEST(CanonicalToml, ParametersOutsideTheParameterOrder) {
  Json templ = json(R"({"apiVersion": "v1alpha1", "kind": "Template",
                        "metadata": {"name": "t", "owner": "o"},
                        "spec": {"params": {"tab": {"type": "table", "default": {"k": 1}}}}})");
  templ["spec"]["params"]["labels"] = Json{{"type", "string"}, {"description", std::string(110, 'x')}};
  // labels comes out inline at 37 + 110 = 147 bytes, over the 120 bytes allowed for a parameter,
  // and its keys are sorted rather than type first. The parameter limits therefore do not apply to
  // it. spec holds only params, so no [spec] header is written, and tab's table default gets a
  // section below [spec.params.tab].
  EXPECT_EQ(render_canonical_toml(templ, SpecKind::Template, {}),
            "apiVersion = \"v1alpha1\"\nkind = \"Template\"\n\n[metadata]\nname = \"t\"\n"
            "owner = \"o\"\n\n[spec.params]\nlabels = { description = \"" +
                std::string(110, 'x') +
                "\", type = \"string\" }\n\n[spec.params.tab]\ntype = \"table\"\n\n"
                "[spec.params.tab.default]\nk = 1\n");
}

TEST(CanonicalValue, Forms) {
  struct Case {
    Json value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Json(-5), "-5"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Json(2.0), "2.0"},
      {Json(0.5), "0.5"},
      {Json(-0.0), "-0.0"},
      {Json(0.0001), "0.0001"},
      {Json(123456.789), "123456.789"},
      {Json(1e15), "1000000000000000.0"},
      {Json(1e16), "1e16"},
      {Json(1.5e16), "1.5e16"},
      {Json(0.00001), "1e-5"},
      {Json(2.5e-7), "2.5e-7"},
      {Json(nullptr), "\"\""},
      {Json(true), "true"},
      {Json::array(), "[]"},
      {Json::object(), "{}"},
      {json(R"([1, "a", [true]])"), "[1, \"a\", [true]]"},
      {json(R"({"b": 1, "a b": {"c": []}})"), "{ \"a b\" = { c = [] }, b = 1 }"},
      {json(R"({"format": "x", "param": "p", "a": 1})"), "{ param = \"p\", format = \"x\", a = 1 }"},
      {json(R"({"format": "x", "each": true})"), "{ each = true, format = \"x\" }"},
      {Json("a\nb\tc"), "'''\na\nb\tc'''"},
      {Json("a\r\nb"), "\"a\\r\\nb\""},
      {Json("a\n'''b"), "\"a\\n'''b\""},
      {Json("a\nb'"), "\"a\\nb'\""},
      {Json("a\nb\x01"), "\"a\\nb\\u0001\""},
      {Json("a\tb"), "\"a\\tb\""},
      {Json("\x7f\x0b\x1b\b\f\"\\"), "\"\\u007F\\u000B\\u001B\\b\\f\\\"\\\\\""},
      {Json("\xc2\x85"), "\"\\u0085\""},
      {Json("\xc3\xa9t\xc3\xa9"), "\"\xc3\xa9t\xc3\xa9\""},
  };
  // The expected text doubles as the failure message, naming the failing case.
  for (const Case& c : cases) EXPECT_EQ(render_canonical_value(c.value), c.expected) << c.expected;
}

TEST(CanonicalValue, Keys) {
  // a_b-1 stays bare, while a dot, a blank or an empty key forces quotes, so inputs.cpu stays one
  // key rather than a dotted path.
  EXPECT_EQ(render_key("inputs.cpu"), "\"inputs.cpu\"");
  EXPECT_EQ(render_key(""), "\"\"");
  EXPECT_EQ(render_key("a_b-1"), "a_b-1");
  EXPECT_EQ(render_key("a b"), "\"a b\"");
}

// Texts whose canonical text must be a fixed point, comments included. The
// comments above a table whose header is left out stand directly above the
// header of its first section, where a second reading finds them.
TEST(CanonicalToml, RenderingTheCanonicalTextAgainGivesItBack) {
  struct Case {
    std::string source;
    std::string expected;
  };
  // In the first case, c's inline table becomes the section [spec.output.a.b.c], and the comments
  // above output, a and b gather in order above that one header. The Settings case loses its empty
  // [spec] header the same way. The RolloutPolicy case gains guardrails = {}, and the # inside the
  // multi-line literal stays part of the name.
  const std::vector<Case> cases = {
      {"apiVersion = \"v1alpha1\"\nkind = \"Route\"\n[metadata]\nname = \"r\"\nowner = \"o\"\n"
       "# above spec\n[spec]\nagentKind = \"vector\"\n# above output\n[spec.output]\n"
       "# above a\n[spec.output.a]\n# above b\n[spec.output.a.b]\nc = { d = { e = 1 } }\n"
       "# the end\n",
       "apiVersion = \"v1alpha1\"\nkind = \"Route\"\n\n[metadata]\nname = \"r\"\nowner = \"o\"\n\n"
       "# above spec\n[spec]\nagentKind = \"vector\"\n\n# above output\n# above a\n# above b\n"
       "[spec.output.a.b.c]\nd = { e = 1 }\n\n# the end\n"},
      {"apiVersion = \"v1alpha1\"\nkind = \"Settings\"\n[metadata]\nname = \"telegraf\"\n"
       "owner = \"o\"\n# above spec\n[spec]\n# above status\n[spec.status]\nfail = \"1h\"\n",
       "apiVersion = \"v1alpha1\"\nkind = \"Settings\"\n\n[metadata]\nname = \"telegraf\"\n"
       "owner = \"o\"\n\n# above spec\n# above status\n[spec.status]\nfail = \"1h\"\n"},
      {"apiVersion = \"v1alpha1\"\nkind = \"RolloutPolicy\"\n[metadata]\nname = \"r\"\n"
       "owner = \"o\"\n[spec]\nappliesTo = { agentKinds = [\"telegraf\"] }\n[[spec.stages]]\n"
       "# first\nname = \"a\"  # a\nselector = {}\n# second\n[[spec.stages]]\n"
       "name = '''\n# not a comment\nb'''  # b\nselector = {}\n",
       "apiVersion = \"v1alpha1\"\nkind = \"RolloutPolicy\"\n\n[metadata]\nname = \"r\"\n"
       "owner = \"o\"\n\n[spec]\nappliesTo = { agentKinds = [\"telegraf\"] }\nguardrails = {}\n\n"
       "[[spec.stages]]\n# first\nname = \"a\"  # a\nselector = {}\n\n# second\n[[spec.stages]]\n"
       "name = '''\n# not a comment\nb'''  # b\nselector = {}\n"},
  };
  // Besides matching the expected text, each case is rendered a second time to show the text and
  // normalized value no longer change.
  for (const Case& c : cases) {
    testing::Rendered first = testing::render_text(c.source);
    EXPECT_EQ(first.canonical, c.expected);
    testing::Rendered second = testing::render_text(first.canonical);
    EXPECT_EQ(second.canonical, first.canonical);
    EXPECT_EQ(second.normalized, first.normalized);
  }
}

}  // namespace
}  // namespace qm::spec
