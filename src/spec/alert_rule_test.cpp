/*
 * Builds small template specs and alerts with two helpers, renders them with render_alert_rule and
 * compares the output against exact rule texts, checking that the PromQL parser accepts the
 * expected forms. Further cases show that check_alert_rule gives the same verdict as checking the
 * fully rendered rule, including rules it refuses as too long without building them. A corpus run
 * checks that published alert expressions stay valid once wrapped into a rule. The last tests
 * cover find_param_refs, take_identifier, quote_promql_string and marker_field_name on their own.
 */
#include "spec/alert_rule.h"

#include <fstream>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/json.h"

namespace qm::spec {
namespace {

// Each pair adds an instance under that key with a forEach over "items" carrying the given tag.
// The instances are read back in key order, so {inputs.b: port, inputs.a: none, inputs.c: disk}
// groups by "port": inputs.a comes first but has no tag.
TemplateSpec template_with(std::optional<std::string> use_tag,
                           const std::vector<std::pair<std::string, std::optional<std::string>>>& tagged = {}) {
  TemplateSpec spec;
  spec.use_tag = std::move(use_tag);
  for (const auto& [key, tag] : tagged) {
    TemplateInstance instance;
    instance.for_each = ForEach{"items", tag};
    spec.instances.emplace(key, std::move(instance));
  }
  return spec;
}

// Only expr is set, so the rule takes the condition form rather than the absent form.
Alert expr_alert(std::string expr, std::string window = "5m") {
  Alert alert;
  alert.expr = std::move(expr);
  alert.window = std::move(window);
  return alert;
}

// The applied marker for template "t", version "v", use tag "check", a 5m window and no carried
// labels; this is the tail of every such rule.
const std::string kApplied =
    "max by (host, check) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[5m]))";

// "$window" becomes 5m and "$param.maxRate" becomes a join with the max_rate marker series. The
// result is then multiplied by the applied marker, and group_left () stays empty because nothing
// is carried.
TEST(RenderAlertRule, WorkedExample) {
  const std::string rule = render_alert_rule("t", "v", template_with("check"),
                                             expr_alert("rate(errors_total[$window]) > $param.maxRate"), {});
  EXPECT_EQ(rule,
            "(rate(errors_total[5m]) > on (host, check) group_left () max by (host, check) "
            "(max_over_time(quillmesh_use_max_rate{template=\"t\",template_version=\"v\"}[5m])))\n"
            "* on (host, check) group_left ()\n" +
                kApplied);
  EXPECT_EQ(check_promql(rule), std::nullopt);
}

TEST(RenderAlertRule, AbsentForm) {
  Alert alert;
  alert.absent = "up{job=\"node\"}[$window]";
  alert.window = "5m";
  // The absent text goes in unchanged, so its own "$window" is left in place ahead of the appended
  // [5m].
  const std::string expected = kApplied + "\nunless on (host, check) max_over_time(up{job=\"node\"}[$window][5m])";
  EXPECT_EQ(render_alert_rule("t", "v", template_with("check"), alert, {}), expected);
  // With expr as well, the absent form wins.
  alert.expr = "rate(x[$window]) > 1";
  EXPECT_EQ(render_alert_rule("t", "v", template_with("check"), alert, {}), expected);
  // The absent text is neither trimmed nor looked into.
  alert.absent = " up\n";
  EXPECT_EQ(render_alert_rule("t", "v", template_with("check"), alert, {}),
            kApplied + "\nunless on (host, check) max_over_time( up\n[5m])");
  // The unreplaced placeholder is the parser's to refuse.
  EXPECT_EQ(check_promql(expected), "2:54: parse error: unexpected character: '$'");
}

// The group labels are host, then the use tag, then the first tag found among the forEach tags in
// key order.
TEST(RenderAlertRule, GroupLabels) {
  struct Case {
    const char* name;
    TemplateSpec spec;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"host alone", template_with(std::nullopt),
       "(up)\n* on (host) group_left ()\n"
       "max by (host) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[1m]))"},
      {"first tagged forEach only",
       template_with("site", {{"inputs.b", "port"}, {"inputs.a", std::nullopt}, {"inputs.c", "disk"}}),
       "(up)\n* on (host, site, port) group_left ()\n"
       "max by (host, site, port) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[1m]))"},
      {"repeats stay", template_with("host"),
       "(up)\n* on (host, host) group_left ()\n"
       "max by (host, host) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[1m]))"},
  };
  for (const Case& c : cases) {
    // Each case is labelled with its name, so a failure shows which grouping broke.
    EXPECT_EQ(render_alert_rule("t", "v", c.spec, expr_alert("up", "1m"), {}), c.expected) << c.name;
  }
}

// "host" is already a group label, so only "team" is carried. This switches the applied marker to
// the and/topk form, which keeps one team series per (host, check).
TEST(RenderAlertRule, CarriedLabelsTakeTheTopkForm) {
  const std::string rule = render_alert_rule("t", "v", template_with("check"), expr_alert("up"), {"host", "team"});
  EXPECT_EQ(
      rule,
      "(up)\n* on (host, check) group_left (team)\n"
      "(max by (host, check, team) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[5m]))\n"
      "and on (host, check, team) topk by (host, check) (1, max by (host, check, team) "
      "(max_over_time(timestamp(quillmesh_use_applied{template=\"t\",template_version=\"v\"})[5m:]))))");
  EXPECT_EQ(check_promql(rule), std::nullopt);
}

TEST(RenderAlertRule, PlaceholdersAndTrimming) {
  const TemplateSpec spec = template_with(std::nullopt);
  auto marker = [](const char* field) {
    return fmt::format(
        "on (host) group_left () max by (host) "
        "(max_over_time(quillmesh_use_{}{{template=\"t\",template_version=\"v\"}}[5m]))",
        field);
  };
  const std::string tail =
      "\n* on (host) group_left ()\n"
      "max by (host) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[5m]))";
  // Leading and trailing spaces, newlines and tabs are dropped, while the inner white space is
  // kept.
  EXPECT_EQ(render_alert_rule("t", "v", spec, expr_alert(" \n x[$window] / y[$window]\n\t"), {}),
            "(x[5m] / y[5m])" + tail);
  // The references are replaced in text order, first occurrence each time. "$param.maxRateHigh" is
  // replaced before "$param.maxRate" is searched for, so the shorter name never matches inside the
  // longer one.
  EXPECT_EQ(render_alert_rule("t", "v", spec,
                              expr_alert("a > $param.maxRateHigh or b > $param.maxRate or c > $param.maxRate"), {}),
            "(a > " + marker("max_rate_high") + " or b > " + marker("max_rate") + " or c > " + marker("max_rate") +
                ")" + tail);
}

// The window " \t" is blank. Blank pieces before the first other character are dropped, including
// the ideographic space, and those after the last one are dropped too. The window inside the
// applied marker is not trimmed.
TEST(RenderAlertRule, BlankWindowsAtTheEndsAreTrimmed) {
  const std::string tail =
      "\n* on (host) group_left ()\n"
      "max by (host) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[ \t]))";
  EXPECT_EQ(render_alert_rule("t", "v", template_with(std::nullopt),
                              expr_alert("$window\u3000$window a$window b $window$window", " \t"), {}),
            "(a \t b)" + tail);
  // When every piece is blank, the condition is empty and the rule keeps its parentheses.
  EXPECT_EQ(render_alert_rule("t", "v", template_with(std::nullopt), expr_alert("$window$window", " \t"), {}),
            "()" + tail);
}

TEST(RenderAlertRule, TemplateNameIsQuotedForPromql) {
  // The backslash is doubled and the double quote is escaped inside the template matcher.
  const std::string rule = render_alert_rule("a\"b\\c", "v", template_with(std::nullopt), expr_alert("up"), {});
  EXPECT_NE(rule.find("{template=\"a\\\"b\\\\c\",template_version=\"v\"}"), std::string::npos) << rule;
}

// The check renders no rule longer than the parser reads, yet gives what
// checking the whole rendered text gives.
TEST(CheckAlertRule, GivesTheParsersVerdictOnTheRenderedRule) {
  const TemplateSpec spec = template_with("check");
  auto repeat = [](const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  // Each piece of the condition is a padded window, so trimming only removes the padding at the
  // outer ends.
  const std::string padded_window = std::string(100000, ' ') + "5m" + std::string(100000, ' ');
  struct Case {
    const char* what;
    Alert alert;
  };
  // "windows past the limit" expands to 8 × 200001 bytes, which already exceeds 1048576. In "joins
  // past the limit" the condition is only 1 + 12000 × 13 = 156001 bytes, but the computed size of
  // its joins pushes the rule over the limit.
  const std::vector<Case> cases = {
      {"valid", expr_alert("rate(x[$window]) > $param.max")},
      {"broken", expr_alert("rate(x[$window]")},
      {"blank windows at both ends are trimmed",
       expr_alert("$window$window\u3000up > $param.max $window$window", padded_window)},
      {"windows past the limit", expr_alert(repeat("x[$window] + ", 8) + "1", std::string(200000, '1') + "s")},
      {"joins past the limit", expr_alert("1" + repeat(" + $param.max", 12000))},
      {"just under the limit", expr_alert("1" + repeat(" + $param.max", 100))},
      {"absent past the limit",
       [&] {
         // Clearing expr leaves only absent. With an 800002-byte absent text and a 300001-byte
         // window written twice, the rule is too long.
         Alert alert = expr_alert("", std::string(300000, '1') + "s");
         alert.expr.reset();
         alert.absent = std::string(800000, ' ') + "up";
         return alert;
       }()},
  };
  // Whether check_alert_rule refuses early or checks the built rule, its message must match the
  // parser's message on the full render.
  for (const Case& c : cases) {
    EXPECT_EQ(check_alert_rule("t", "v", spec, c.alert, {}),
              check_promql(render_alert_rule("t", "v", spec, c.alert, {})))
        << c.what;
  }
  // Both over-limit cases must get the too-long message, which shows that the early refusal
  // applies to them.
  EXPECT_EQ(check_alert_rule("t", "v", spec, cases[3].alert, {}),
            "1:1: parse error: expression too long: more than 1048576 bytes");
  EXPECT_EQ(check_alert_rule("t", "v", spec, cases[4].alert, {}),
            "1:1: parse error: expression too long: more than 1048576 bytes");
}

// Every published alert expression that parses on its own still parses
// once rendered into a rule as its condition.
TEST(CheckAlertRule, PublishedExpressionsRenderToValidRules) {
  // Each line of the corpus is a JSON object whose "expr" holds one expression.
  std::ifstream in(std::string(QM_SHARED_DIR) + "/corpora/promql/published-alert-rules.jsonl");
  std::string line;
  std::map<std::string, std::string> failures;
  int count = 0;
  while (std::getline(in, line)) {
    const std::string expr = core::Json::parse(line).at("expr").get<std::string>();
    // Expressions that the parser refuses on their own are skipped, since only valid ones are
    // expected to stay valid.
    if (check_promql(expr)) continue;
    ++count;
    if (auto error = check_alert_rule("t", "v", template_with("check"), expr_alert(expr), {})) {
      failures[expr] = *error;
    }
  }
  // If the file is missing or empty, the loop runs zero times and the failures map stays empty.
  // This count makes that case fail instead of passing.
  EXPECT_GT(count, 1000);
  // Comparing whole maps prints every failing expression with its message.
  EXPECT_EQ(failures, (std::map<std::string, std::string>{}));
}

TEST(FindParamRefs, NamesInTextOrder) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  // A "$param." at the end gives an empty name, and "$params." is no reference at all. Bytes
  // outside ASCII end a name, and repeated names are all kept.
  const std::vector<Case> cases = {
      {"rate > $param.maxRate*2", {"maxRate"}},
      {"$param.a$param.b", {"a", "b"}},
      {"x > $param.", {""}},
      {"$param.$param.x", {"", "x"}},
      {"$params.x", {}},
      {"$param.gr\xc3\xb6\xc3\x9f"
       "e",
       {"gr"}},
      {"$param.maxRate + $param.maxRate", {"maxRate", "maxRate"}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_param_refs(c.text), c.names) << c.text;
}

TEST(AlertRuleTexts, IdentifiersQuotesAndMarkerFields) {
  EXPECT_EQ(take_identifier("ab_1.c"), "ab_1");
  EXPECT_EQ(take_identifier(".x"), "");
  EXPECT_EQ(quote_promql_string("plain"), "\"plain\"");
  EXPECT_EQ(quote_promql_string("\\"), "\"\\\\\"");
  EXPECT_EQ(quote_promql_string("a\"b"), "\"a\\\"b\"");
  // An "_" goes before each upper-case letter except a first one, so "CPU" gives "c_p_u" and
  // "Rate" gives "rate". An empty name stays empty.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"maxCpu", "max_cpu"}, {"CPU", "c_p_u"}, {"Rate", "rate"}, {"max_rate", "max_rate"}, {"", ""}};
  for (const auto& [name, field] : fields) EXPECT_EQ(marker_field_name(name), field) << name;
}

}  // namespace
}  // namespace qm::spec
