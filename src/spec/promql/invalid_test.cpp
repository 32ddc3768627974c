// The table of invalid expressions in testdata/promql/invalid.txt: each
// fails with exactly the message written under it.
#include <gtest/gtest.h>

#include <vector>

#include "spec/promql/check.h"
#include "spec/promql/test_support.h"

namespace qm::spec::promql {
namespace {

struct InvalidCase {
  std::string expr;
  std::string error;
  int line;  // of the entry's "error: " line in the table
};

// Reads the table: one or more "expr:" lines (a following space is not part
// of the text) joined by line feeds, then one "error: " line.
std::vector<InvalidCase> read_table(const std::string& path) {
  std::vector<InvalidCase> cases;
  std::istringstream in(testing::read_file(path));
  std::string line;
  std::vector<std::string> lines;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("expr:", 0) == 0) {
      std::string text = line.substr(5);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      lines.push_back(text);
    } else if (line.rfind("error: ", 0) == 0) {
      if (lines.empty()) throw std::runtime_error("error line without expr at line " + std::to_string(number));
      std::string expr;
      for (std::size_t i = 0; i < lines.size(); ++i) expr += (i > 0 ? "\n" : "") + lines[i];
      cases.push_back({expr, line.substr(7), number});
      lines.clear();
    }
  }
  return cases;
}

TEST(PromqlInvalid, EachEntryFailsWithItsMessage) {
  const auto cases = read_table(std::string(QM_TESTDATA_DIR) + "/promql/invalid.txt");
  ASSERT_GE(cases.size(), 140u);
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE("invalid.txt line " + std::to_string(c.line) + ": " + c.expr);
    EXPECT_EQ(check_promql(c.expr), std::optional<std::string>(c.error));
  }
}

// Of several mistakes, a syntax error or a mistake that leaves the text
// readable is reported before any type error; among those two kinds, the
// first in the text wins.
TEST(PromqlInvalid, WhichOfSeveralMistakesIsReported) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"rate(up) + (", "1:12: parse error: unclosed left parenthesis"},
      {"{} > 1 +", "1:9: parse error: unexpected end of input"},
      {"rate(up) + abs(up[5m])",
       "1:6: parse error: expected type range vector in call to function \"rate\", got instant vector"},
      {"abs(up[5m]) + rate(up)",
       "1:5: parse error: expected type instant vector in call to function \"abs\", got range vector"},
      {"rate(up) + nosuch(up)", "1:12: parse error: unknown function with name \"nosuch\""},
      {"nosuch(up) + (", "1:1: parse error: unknown function with name \"nosuch\""},
      {"(up)[5m] )", "1:5: parse error: ranges only allowed for vector selectors"},
      {"up[0s] offset 1m offset 2m", "1:4: parse error: duration must be greater than 0"},
      {"up offset 1m offset 2m + up[1x]", "1:1: parse error: offset may not be set multiple times"},
      {"sum(up, ) + topk(up)", "1:7: parse error: trailing commas not allowed in function call args"},
      {"topk(up) + up{job=~\"(\"}",
       "1:1: parse error: wrong number of arguments for aggregate expression provided, expected 2, got 1"},
      {"-up[5m] + 1e999", "1:11: parse error: number out of range: \"1e999\""},
      {"up @ 1 @ 2 == 1", "1:1: parse error: @ <timestamp> may not be set multiple times"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_promql(c.text), std::optional<std::string>(c.message)) << c.text;
}

TEST(PromqlInvalid, ErrorCarriesPositionAndReason) {
  try {
    (void)parse_promql("sum(\n  rate(x)\n)");
    FAIL() << "parsed";
  } catch (const ParseError& error) {
    EXPECT_EQ(error.offset(), 12u);
    EXPECT_EQ(error.line(), 2u);
    EXPECT_EQ(error.column(), 8u);
    EXPECT_EQ(error.reason(), "expected type range vector in call to function \"rate\", got instant vector");
    EXPECT_EQ(error.message(), "2:8: parse error: " + error.reason());
  }
}

}  // namespace
}  // namespace qm::spec::promql
