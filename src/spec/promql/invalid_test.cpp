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
