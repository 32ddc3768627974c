// The forms of the language the parser accepts, shown by the tree it builds.
#include <gtest/gtest.h>

#include <cmath>

#include "spec/promql/literals.h"
#include "spec/promql/test_support.h"

namespace qm::spec::promql {
namespace {

// Pairs an input query with the exact text testing::parenthesized returns for it. For a rejected
// input that text is "error: line:col: parse error: message", as in the Selectors cases.
struct Form {
  const char* text;
  const char* parenthesized;
};

void expect_forms(const std::vector<Form>& forms) {
  // EXPECT_EQ keeps going after a mismatch. The input is streamed into the failure so each failing
  // case names itself.
  for (const Form& form : forms) EXPECT_EQ(testing::parenthesized(form.text), form.parenthesized) << form.text;
}

// Numbers print in their shortest form. Hex is read and a leading zero means octal ("010" is 8),
// yet "019" stays decimal 19. "1e-400" underflows to 0. Inf and NaN are read in any case. A
// negative value prints parenthesized because the sign folds into the literal. All three quote
// kinds print double-quoted, with escapes decoded and written back.
TEST(PromqlParser, Literals) {
  expect_forms({
      {"1", "1"},
      {"1.5", "1.5"},
      {".5", "0.5"},
      {"5.", "5"},
      {"1e3", "1000"},
      {"1E-3", "0.001"},
      {"2.5e+2", "250"},
      {"0x1F", "31"},
      {"0X1f", "31"},
      {"010", "8"},
      {"019", "19"},
      {"1e-400", "0"},
      {"Inf", "Inf"},
      {"-inf", "(-Inf)"},
      {"+INF", "Inf"},
      {"NaN", "NaN"},
      {"nan", "NaN"},
      {"-0", "(-0)"},
      {R"("double")", R"("double")"},
      {R"('single')", R"("single")"},
      {"`raw \\n \"`", R"("raw \\n \"")"},
      {R"("a\tb\\c\"d")", R"("a\tb\\c\"d")"},
      {R"('it\'s')", R"("it's")"},
      {R"("\x41\101\u00e9\U0001F600")", "\"AAé😀\""},
      {R"("\a\b\f\n\r\v")", R"("\a\b\f\n\r\v")"},
      {R"("\xff")", R"("\xff")"},
      {"\"é\"", "\"é\""},
      {"`multi\nline`", R"("multi\nline")"},
  });
}

// Empty braces vanish, a trailing comma is dropped, single quotes become double, and matchers are
// joined with no spaces. A selector whose matchers all match the empty text is rejected at 1:1,
// but one non-empty matcher beside them suffices. Keywords may name a metric where an operand
// starts.
TEST(PromqlParser, Selectors) {
  expect_forms({
      {"up", "up"},
      {"node:cpu:rate5m", "node:cpu:rate5m"},
      {":a", ":a"},
      {"up{}", "up"},
      {R"(up{job="api"})", R"(up{job="api"})"},
      {R"(up{job="api",})", R"(up{job="api"})"},
      {R"(up{job!="a", env=~"p.*", zone!~'x|y'})", R"(up{job!="a",env=~"p.*",zone!~"x|y"})"},
      {R"({__name__="up"})", R"({__name__="up"})"},
      {R"({__name__=~"node_.+", job="x"})", R"({__name__=~"node_.+",job="x"})"},
      {R"({job=""})", "error: 1:1: parse error: vector selector must contain at least one non-empty matcher"},
      {R"({job="", env="p"})", R"({job="",env="p"})"},
      {R"({job!=""})", R"({job!=""})"},
      {R"({job=~".+"})", R"({job=~".+"})"},
      {R"({job!~".*"})", R"({job!~".*"})"},
      {R"({job=~"a|"})", "error: 1:1: parse error: vector selector must contain at least one non-empty matcher"},
      {R"({job=~"(?i)x"})", R"({job=~"(?i)x"})"},
      {R"(up{on="x", by="y", offset="z"})", R"(up{on="x",by="y",offset="z"})"},
      // Keywords that may name a metric where an operand starts.
      {"by", "by"},
      {"offset offset 5m", "offset offset 5m"},
      {"sum", "sum"},
      {"sum + 1", "(sum + 1)"},
      {R"(max{job="a"})", R"(max{job="a"})"},
      {"count[5m]", "count[5m]"},
      {"start + end", "(start + end)"},
      {"rate", "rate"},
  });
}

// Durations print in the largest units that divide them. 90s is 1m30s, 14d is 2w, and 1y2w3d is
// 365+14+3 = 382 days. Modifiers print @ first, then offset, whatever order they were written in.
// An empty subquery step prints as "[30m:]". An offset written before the brackets stays on the
// inner selector.
TEST(PromqlParser, RangesSubqueriesAndModifiers) {
  expect_forms({
      {"up[5m]", "up[5m]"},
      {"up[ 90s ]", "up[1m30s]"},
      {"up[1h30m]", "up[1h30m]"},
      {"up[1y2w3d4h5m6s7ms]", "up[382d4h5m6s7ms]"},
      {"up[2y]", "up[2y]"},
      {"up[14d]", "up[2w]"},
      {"up[1500ms]", "up[1s500ms]"},
      {"up[5m] offset 1w", "up[5m] offset 1w"},
      {"up offset -1h", "up offset -1h"},
      {"up offset - 30s", "up offset -30s"},
      {"up OFFSET 5m", "up offset 5m"},
      {"up @ 1609746000", "up @ 1609746000"},
      {"up @ 1609746000.5", "up @ 1609746000.5"},
      {"up @ -10.25", "up @ -10.25"},
      {"up @ +10", "up @ 10"},
      {"up @ 0x10", "up @ 16"},
      {"up @ start()", "up @ start()"},
      {"up @ END ( )", "up @ end()"},
      {"up @ 100 offset 5m", "up @ 100 offset 5m"},
      {"up offset 5m @ 100", "up @ 100 offset 5m"},
      {"up[5m] @ end() offset 1m", "up[5m] @ end() offset 1m"},
      {"rate(up[5m])[30m:1m]", "rate(up[5m])[30m:1m]"},
      {"rate(up[5m])[30m:]", "rate(up[5m])[30m:]"},
      {"up[30m : 1m]", "up[30m:1m]"},
      {"up offset 5m [30m:]", "up offset 5m[30m:]"},
      {"(up + 1)[30m:] offset 1m @ start()", "(up + 1)[30m:] @ start() offset 1m"},
      {"max_over_time(timestamp(up)[5m:])", "max_over_time(timestamp(up)[5m:])"},
  });
}

// Grouping written after the arguments moves before them, so "sum(up) by (job)" prints "sum by
// (job) (up)". Keywords may name grouping labels, a trailing comma is dropped, and keywords are
// lowercased. Calls show optional and repeated arguments.
TEST(PromqlParser, CallsAndAggregations) {
  expect_forms({
      {"time()", "time()"},
      {"pi ( )", "pi()"},
      {"rate(up[5m])", "rate(up[5m])"},
      {"hour()", "hour()"},
      {"hour(up)", "hour(up)"},
      {"round(up)", "round(up)"},
      {"round(up, 0.5)", "round(up, 0.5)"},
      {R"(label_join(up, "d", ",", "a"))", R"(label_join(up, "d", ",", "a"))"},
      {R"(label_join(up, "d", ",", "a", "b", "c"))", R"(label_join(up, "d", ",", "a", "b", "c"))"},
      {R"x(label_replace(up, "d", "$1", "s", "(.*)"))x", R"x(label_replace(up, "d", "$1", "s", "(.*)"))x"},
      {"quantile_over_time(0.9, up[5m])", "quantile_over_time(0.9, up[5m])"},
      {"histogram_quantile(0.99, sum by (le) (rate(x_bucket[5m])))",
       "histogram_quantile(0.99, sum by (le) (rate(x_bucket[5m])))"},
      {"scalar(up) + time()", "(scalar(up) + time())"},
      {"vector(1)", "vector(1)"},
      {"absent(up{job=\"x\"})", "absent(up{job=\"x\"})"},
      {"sort_by_label(up)", "sort_by_label(up)"},
      {"sum(up)", "sum(up)"},
      {"sum by (job) (up)", "sum by (job) (up)"},
      {"sum(up) by (job, instance)", "sum by (job, instance) (up)"},
      {"sum without (instance) (up)", "sum without (instance) (up)"},
      {"sum(up) without ()", "sum without () (up)"},
      {"sum by (job,) (up)", "sum by (job) (up)"},
      {"SUM BY (job) (up)", "sum by (job) (up)"},
      {"sum by (on, by, sum, offset, start, bool) (up)", "sum by (on, by, sum, offset, start, bool) (up)"},
      {"topk(5, up)", "topk(5, up)"},
      {"bottomk by (job) (scalar(x), up)", "bottomk by (job) (scalar(x), up)"},
      {"quantile(0.9, up)", "quantile(0.9, up)"},
      {R"(count_values("value", up))", R"(count_values("value", up))"},
      {"limitk(2, up)", "limitk(2, up)"},
      {"limit_ratio(0.5, up)", "limit_ratio(0.5, up)"},
      {"group(up)", "group(up)"},
      {"stddev(up) + stdvar(up) + avg(up) + min(up) + max(up) + count(up)",
       "(((((stddev(up) + stdvar(up)) + avg(up)) + min(up)) + max(up)) + count(up))"},
  });
}

// Operator keywords print in lower case. A bare group_left prints with empty parentheses. In "up
// and and", the second "and" is a metric name in operand position.
TEST(PromqlParser, BinaryOperators) {
  expect_forms({
      {"up == 1", "(up == 1)"},
      {"1 == bool 1", "(1 == bool 1)"},
      {"1 + 1", "(1 + 1)"},
      {"up AND on (job) down", "(up and on(job) down)"},
      {"up or ignoring(x) down", "(up or ignoring(x) down)"},
      {"up unless down", "(up unless down)"},
      {"up * on() group_left down", "(up * on() group_left() down)"},
      {"up / ignoring(a, b) group_right(c, d) down", "(up / ignoring(a, b) group_right(c, d) down)"},
      {"up > bool ignoring(x) down", "(up > bool ignoring(x) down)"},
      {"up != 0", "(up != 0)"},
      {"up <= 0", "(up <= 0)"},
      {"up >= 0", "(up >= 0)"},
      {"up < 0", "(up < 0)"},
      {"up % 2", "(up % 2)"},
      {"up atan2 1", "(up atan2 1)"},
      {"1 + on() up", "(1 + on() up)"},
      {"up and and", "(up and and)"},
      {"time() > bool 0", "(time() > bool 0)"},
  });
}

// Spaces, tabs, CR/LF and "#" comments up to the line's end are skipped anywhere, but a "#" inside
// a quoted string is kept as text.
TEST(PromqlParser, BlanksAndComments) {
  expect_forms({
      {"  up  ", "up"},
      {"\tsum\n(\r\nup\n)\n", "sum(up)"},
      {"up # the number of targets", "up"},
      {"# leading comment\nup", "up"},
      {"up{ # comment inside braces\n job=\"a\" }", R"(up{job="a"})"},
      {"sum(\n  rate(x[5m]) # per second\n)", "sum(rate(x[5m]))"},
      {R"(up{job="#not a comment"})", R"(up{job="#not a comment"})"},
  });
}

// Checks the fields that the printed form does not show: positions, types, flags and durations in
// nanoseconds.
TEST(PromqlParser, TreeHoldsValuesAndTypes) {
  const Ast ast = parse_promql(R"(sum by (job) (rate(up{env=~"p.*"}[5m] offset -1m)) > bool 0.5)");
  const auto& binary = static_cast<const BinaryExpr&>(ast.root());
  ASSERT_EQ(binary.kind, ExprKind::Binary);
  EXPECT_EQ(binary.type, ValueType::InstantVector);
  EXPECT_EQ(binary.op, BinaryOp::Gtr);
  EXPECT_TRUE(binary.return_bool);
  const auto& number = static_cast<const NumberLiteral&>(*binary.rhs);
  ASSERT_EQ(number.kind, ExprKind::Number);
  EXPECT_EQ(number.value, 0.5);
  // Positions are 0-based byte offsets: "0.5" starts at byte 58 of the query.
  EXPECT_EQ(number.pos, 58u);
  const auto& sum = static_cast<const AggregateExpr&>(*binary.lhs);
  ASSERT_EQ(sum.kind, ExprKind::Aggregate);
  EXPECT_EQ(sum.grouping, std::vector<std::string>{"job"});
  const auto& rate = static_cast<const Call&>(*sum.expr);
  ASSERT_EQ(rate.kind, ExprKind::Call);
  // A call takes its function name's position, and "rate" begins at byte 14.
  EXPECT_EQ(rate.pos, 14u);
  const auto& matrix = static_cast<const MatrixSelector&>(*rate.args.at(0));
  ASSERT_EQ(matrix.kind, ExprKind::MatrixSelector);
  // The range 5m is 300 seconds, held in nanoseconds.
  EXPECT_EQ(matrix.range_ns, 300 * kNsPerSecond);
  EXPECT_TRUE(matrix.modifiers.has_offset);
  // "offset -1m" is stored as a negative offset.
  EXPECT_EQ(matrix.modifiers.offset_ns, -60 * kNsPerSecond);
  EXPECT_EQ(matrix.selector->name, "up");
  ASSERT_EQ(matrix.selector->matchers.size(), 1u);
  EXPECT_EQ(matrix.selector->matchers[0].op, MatchOp::Regex);
  EXPECT_EQ(matrix.selector->matchers[0].value, "p.*");

  // Scalar plus scalar stays Scalar; only two scalars give a scalar result.
  EXPECT_EQ(parse_promql("1 + time()").root().type, ValueType::Scalar);
  EXPECT_EQ(parse_promql("\"s\"").root().type, ValueType::String);
  EXPECT_EQ(parse_promql("up[5m]").root().type, ValueType::RangeVector);
  // A sign on a non-number operand keeps the operand's scalar type.
  EXPECT_EQ(parse_promql("-scalar(up)").root().type, ValueType::Scalar);
  // NaN never compares equal to itself, so std::isnan is used.
  EXPECT_TRUE(std::isnan(static_cast<const NumberLiteral&>(parse_promql("NaN").root()).value));
  // A subquery written without a step stores 0, which the printer shows as nothing after the
  // colon.
  EXPECT_EQ(static_cast<const SubqueryExpr&>(parse_promql("up[5m:]").root()).step_ns, 0);
}

}  // namespace
}  // namespace qm::spec::promql
