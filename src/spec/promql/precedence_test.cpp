// How the parser groups operators: precedence, associativity, unary signs
// and the suffixes that bind to the operand before them.
#include <gtest/gtest.h>

#include "spec/promql/test_support.h"

namespace qm::spec::promql {
namespace {

struct Grouping {
  const char* text;
  const char* parenthesized;
};

TEST(PromqlPrecedence, OperatorsGroupAsPrometheusDoes) {
  const Grouping cases[] = {
      // Levels, lowest first: or; and unless; comparisons; + -; * / % atan2; ^.
      {"a + b * c", "(a + (b * c))"},
      {"a * b + c", "((a * b) + c)"},
      {"a - b / c % d", "(a - ((b / c) % d))"},
      {"a atan2 b + c", "((a atan2 b) + c)"},
      {"a + b atan2 c", "(a + (b atan2 c))"},
      {"a * b ^ c", "(a * (b ^ c))"},
      {"a ^ b * c", "((a ^ b) * c)"},
      {"a + b > c - d", "((a + b) > (c - d))"},
      {"a > b and c < d", "((a > b) and (c < d))"},
      {"a and b or c and d", "((a and b) or (c and d))"},
      {"a or b unless c", "(a or (b unless c))"},
      {"a unless b or c", "((a unless b) or c)"},
      {"a == bool b + c", "(a == bool (b + c))"},
      // Left-associative on each level, "^" on the right.
      {"a - b - c", "((a - b) - c)"},
      {"a / b * c", "((a / b) * c)"},
      {"a % b atan2 c", "((a % b) atan2 c)"},
      {"a < b > c", "((a < b) > c)"},
      {"a and b unless c", "((a and b) unless c)"},
      {"a unless b and c", "((a unless b) and c)"},
      {"a or b or c", "((a or b) or c)"},
      {"a ^ b ^ c", "(a ^ (b ^ c))"},
      {"a ^ b ^ c ^ d", "(a ^ (b ^ (c ^ d)))"},
      // Unary signs bind like "*": below "^", above "+".
      {"-a + b", "((-a) + b)"},
      {"-a * b", "((-a) * b)"},
      {"-a ^ b", "(-(a ^ b))"},
      {"a ^ -b", "(a ^ (-b))"},
      {"a ^ -b ^ c", "(a ^ (-(b ^ c)))"},
      {"a * -b + c", "((a * (-b)) + c)"},
      {"a + -b * c", "(a + ((-b) * c))"},
      {"- -a", "(-(-a))"},
      {"+a", "(+a)"},
      {"-(a + b)", "(-(a + b))"},
      // A sign before a number literal is part of it.
      {"-1", "(-1)"},
      {"- 1 + 2", "((-1) + 2)"},
      {"--1", "1"},
      {"2 ^ -1", "(2 ^ (-1))"},
      {"-1 ^ 2", "(-(1 ^ 2))"},
      {"-(1)", "(-(1))"},
      {"+((1))", "(+(1))"},
      {"-(-1)", "(-((-1)))"},
      // Parentheses override, and add nothing to the printed form.
      {"(a + b) * c", "((a + b) * c)"},
      {"a ^ (b ^ c)", "(a ^ (b ^ c))"},
      {"(a ^ b) ^ c", "((a ^ b) ^ c)"},
      {"((a))", "a"},
      // Modifiers belong to their operator.
      {"a + on(x) b * ignoring(y) c", "(a + on(x) (b * ignoring(y) c))"},
      {"a > bool on(x) group_left(y) b", "(a > bool on(x) group_left(y) b)"},
      {"a * on(x) group_left (y) (b + c)", "(a * on(x) group_left(y) (b + c))"},
      // Brackets, offset and @ bind tighter than any operator.
      {"a + b offset 5m", "(a + b offset 5m)"},
      {"-a offset 5m", "(-a offset 5m)"},
      {"a * b[5m:]", "error: 1:5: parse error: binary expression must contain only scalar and instant vector types"},
      {"-rate(a[5m])[5m:1m]",
       "error: 1:1: parse error: unary expression only allowed on expressions of type scalar or instant vector, got "
       "\"range vector\""},
      {"a ^ b @ 10", "(a ^ b @ 10)"},
      // Set operators and comparisons between the results of functions.
      {"sum(a) by (x) > 1 and on(x) count(b) by (x) < 3", "((sum by (x) (a) > 1) and on(x) (count by (x) (b) < 3))"},
  };
  for (const Grouping& c : cases) {
    EXPECT_EQ(testing::parenthesized(c.text), c.parenthesized) << c.text;
  }
}

}  // namespace
}  // namespace qm::spec::promql
