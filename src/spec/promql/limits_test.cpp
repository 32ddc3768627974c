// The parser's bounds: nesting depth and input size. Texts past them fail
// with a message, however deep or long they are.
#include <gtest/gtest.h>

#include "spec/promql/check.h"
#include "spec/promql/test_support.h"

namespace qm::spec::promql {
namespace {

std::string repeat(std::string_view part, std::size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// nested("abs(", "up", ")", 2) gives "abs(abs(up))".
std::string nested(std::string_view open, std::string_view inner, std::string_view close, std::size_t depth) {
  return repeat(open, depth) + std::string(inner) + repeat(close, depth);
}

constexpr const char* kTooDeep = "parse error: expression nests too deeply (more than 256 levels)";

// Exactly 256 levels parse. The last case adds 100000 flat additions after 128 parentheses, so
// breadth does not count toward depth.
TEST(PromqlLimits, NestingUpToTheLimitParses) {
  const std::string cases[] = {
      nested("(", "1", ")", 256), nested("abs(", "up", ")", 256), nested("sum(", "up", ")", 256),
      repeat("-", 256) + "up",    "up" + repeat(" ^ up", 256),    nested("(", "up", ")", 128) + repeat(" + up", 100000),
  };
  for (const std::string& text : cases) EXPECT_EQ(check_promql(text), std::nullopt) << text.substr(0, 40);
}

TEST(PromqlLimits, NestingPastTheLimitFailsAtTheLevelThatExceedsIt) {
  struct Case {
    std::string text;
    std::size_t column;
  };
  // column is the 1-based column of the 257th level's opening. "abs(" is 4 bytes, so the 257th
  // starts at offset 1024, column 1025. For the 12-byte "sum by (x) (", the offset is 3072, so
  // column 257 * 12 - 11 = 3073.
  const Case cases[] = {
      {nested("(", "1", ")", 257), 257},
      {repeat("(", 1000000), 257},
      {nested("abs(", "up", ")", 257), 1025},
      {nested("sum(", "up", ")", 257), 1025},
      {nested("sum by (x) (", "up", ")", 300), 257 * 12 - 11},
      {repeat("-", 257) + "up", 257},
      {repeat("-", 1000000), 257},
      {"up" + repeat(" ^ up", 257), 2 + 257 * 5 - 1},
      {nested("{a=\"b\"}[5m:] + (", "1", ")", 300), 256 * 16 + 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_promql(c.text), std::optional<std::string>("1:" + std::to_string(c.column) + ": " + kTooDeep))
        << c.text.substr(0, 40);
  }
}

TEST(PromqlLimits, LongFlatExpressionsParse) {
  const std::string sum = "up" + repeat(" + up", 150000);
  // Keeps this case below the byte limit, so it tests breadth and not size.
  ASSERT_LT(sum.size(), kMaxExpressionBytes);
  EXPECT_EQ(check_promql(sum), std::nullopt);
  // 100000 arguments in one call add no nesting.
  const std::string args = "label_join(up, \"d\", \",\"" + repeat(", \"a\"", 100000) + ")";
  EXPECT_EQ(check_promql(args), std::nullopt);
}

TEST(PromqlLimits, TextsLongerThanTheLimitAreNotRead) {
  // A text of exactly kMaxExpressionBytes bytes is read; one more byte fails at 1:1. The expected
  // message and too_long_message() must agree.
  const std::string at_limit = "up" + std::string(kMaxExpressionBytes - 2, ' ');
  EXPECT_EQ(check_promql(at_limit), std::nullopt);
  EXPECT_EQ(check_promql(at_limit + " "),
            std::optional<std::string>("1:1: parse error: expression too long: more than 1048576 bytes"));
  EXPECT_EQ(check_promql(at_limit + " "), too_long_message());
}

}  // namespace
}  // namespace qm::spec::promql
