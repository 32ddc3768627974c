// check_promql on rendered alert rules.
#include <gtest/gtest.h>

#include "spec/promql/check.h"

namespace qm::spec::promql {
namespace {

// A rule as alert rendering writes it: the condition, the join with the
// applied marker, and the marker's selection.
const char* const kRenderedRule =
    "(rate(errors_total[5m]) > on (host, check) group_left () max by (host, check) "
    "(max_over_time(quillmesh_use_max_rate{template=\"t\",template_version=\"v\"}[5m])))\n"
    "* on (host, check) group_left ()\n"
    "max by (host, check) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[5m]))";

TEST(CheckPromql, AcceptsRenderedRules) {
  const char* const rules[] = {
      kRenderedRule,
      // The absent form.
      "max by (host, check) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[5m]))\n"
      "unless on (host, check) max_over_time(up{job=\"node\"}[5m])",
      // The applied selection with carried labels: a subquery with an empty step.
      "(max by (host, check, team) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[5m]))\n"
      "and on (host, check, team) topk by (host, check) (1, max by (host, check, team) "
      "(max_over_time(timestamp(quillmesh_use_applied{template=\"t\",template_version=\"v\"})[5m:]))))",
      // A template name with a quote and a backslash.
      "up{template=\"a\\\"b\\\\c\"}",
  };
  for (const char* rule : rules) EXPECT_EQ(check_promql(rule), std::nullopt) << rule;
}

TEST(CheckPromql, GivesTheParsersMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"(rate(errors_total[5m]) > 1\n* on (host) group_left ()\nmax by (host) (up)",
       "1:1: parse error: unclosed left parenthesis"},
      // The range vector compared with 1 is no error while the text does not parse.
      {"(rate(errors_total[5m] > 1)\n* on (host) group_left ()\nmax by (host) (up)",
       "1:1: parse error: unclosed left parenthesis"},
      {"(rate(errors_total[$window]) > 1)", "1:20: parse error: unexpected character: '$'"},
      {"(rate(errors_total[5m]) > $param.maxRate)", "1:27: parse error: unexpected character: '$'"},
      {"", "1:1: parse error: no expression found in input"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_promql(c.text), std::optional<std::string>(c.message)) << c.text;
}

}  // namespace
}  // namespace qm::spec::promql
