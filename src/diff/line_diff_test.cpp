#include "diff/line_diff.h"

#include <gtest/gtest.h>

#include <random>

#include "diff/lines.h"

namespace qm::diff {
namespace {

std::vector<EditOp> diff_texts(std::string_view old_text, std::string_view new_text) {
  return diff_lines(split_lines(old_text), split_lines(new_text));
}

// The length of the longest common subsequence, by the textbook table.
std::size_t lcs_length(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
    }
  }
  return table[0][0];
}

// The script covers both sides in order, its equal runs hold equal lines,
// and no two equal runs or two changes follow each other. Returns the
// number of lines it keeps.
std::size_t check_script(const std::vector<EditOp>& script, const std::vector<std::string_view>& a,
                         const std::vector<std::string_view>& b) {
  std::size_t i = 0, j = 0, kept = 0;
  for (std::size_t k = 0; k < script.size(); ++k) {
    const EditOp& op = script[k];
    EXPECT_EQ(op.old_index, i);
    EXPECT_EQ(op.new_index, j);
    if (k > 0) {
      EXPECT_NE(op.kind == OpKind::Equal, script[k - 1].kind == OpKind::Equal);
    }
    switch (op.kind) {
      case OpKind::Equal:
        EXPECT_EQ(op.old_length, op.new_length);
        for (std::size_t n = 0; n < op.old_length; ++n) EXPECT_EQ(a[i + n], b[j + n]);
        kept += op.old_length;
        break;
      case OpKind::Delete: EXPECT_TRUE(op.old_length > 0 && op.new_length == 0); break;
      case OpKind::Insert: EXPECT_TRUE(op.old_length == 0 && op.new_length > 0); break;
      case OpKind::Replace: EXPECT_TRUE(op.old_length > 0 && op.new_length > 0); break;
    }
    i += op.old_length;
    j += op.new_length;
  }
  EXPECT_EQ(i, a.size());
  EXPECT_EQ(j, b.size());
  return kept;
}

TEST(DiffLines, Scripts) {
  using K = OpKind;
  struct Case {
    const char* name;
    const char* old_text;
    const char* new_text;
    std::vector<EditOp> script;
  };
  const std::vector<Case> cases = {
      {"both empty", "", "", {}},
      {"equal", "a\nb\n", "a\nb\n", {{K::Equal, 0, 2, 0, 2}}},
      {"all new", "", "a\nb\n", {{K::Insert, 0, 0, 0, 2}}},
      {"all gone", "a\nb\n", "", {{K::Delete, 0, 2, 0, 0}}},
      {"replacement and append",
       "a\nb\nc\nd\n",
       "a\nx\nc\nd\ne\n",
       {{K::Equal, 0, 1, 0, 1}, {K::Replace, 1, 1, 1, 1}, {K::Equal, 2, 2, 2, 2}, {K::Insert, 4, 0, 4, 1}}},
      {"a removal beside an addition is one replacement, old lines first",
       "a\nb\nc\n",
       "a\nx\ny\nc\n",
       {{K::Equal, 0, 1, 0, 1}, {K::Replace, 1, 1, 1, 2}, {K::Equal, 2, 1, 3, 1}}},
      {"the last line's terminator counts", "a\nb\n", "a\nb", {{K::Equal, 0, 1, 0, 1}, {K::Replace, 1, 1, 1, 1}}},
      // An added copy of a line goes after the lines it repeats: slid down as far as it goes.
      {"insertion slid down",
       "x\na\ny\n",
       "x\na\na\ny\n",
       {{K::Equal, 0, 2, 0, 2}, {K::Insert, 2, 0, 2, 1}, {K::Equal, 2, 1, 3, 1}}},
      {"deletion slid down",
       "a\nb\nc\nb\nc\nd\n",
       "a\nb\nc\nd\n",
       {{K::Equal, 0, 3, 0, 3}, {K::Delete, 3, 2, 3, 0}, {K::Equal, 5, 1, 3, 1}}},
      // Keeping either b is equally short; the removal slides up to the
      // addition and the two become one replacement.
      {"runs joined by sliding",
       "a\nb\nb\nc\n",
       "a\nX\nb\nc\n",
       {{K::Equal, 0, 1, 0, 1}, {K::Replace, 1, 1, 1, 1}, {K::Equal, 2, 2, 2, 2}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diff_texts(c.old_text, c.new_text), c.script) << c.name;
  }
}

TEST(DiffLines, ShortestScriptsOfRandomTexts) {
  std::mt19937 random(7);
  const std::vector<std::string_view> alphabet = {"a\n", "b\n", "c\n", "d\n"};
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string_view> a(random() % 40), b(random() % 40);
    const std::size_t letters = 1 + random() % alphabet.size();
    for (auto& line : a) line = alphabet[random() % letters];
    for (auto& line : b) line = alphabet[random() % letters];
    const std::vector<EditOp> script = diff_lines(a, b);
    EXPECT_EQ(check_script(script, a, b), lcs_length(a, b)) << "round " << round;
  }
}

TEST(DiffLines, CostlyInputsStayCorrect) {
  // Long texts over two letters force the search past its cost bound.
  std::mt19937 random(11);
  std::vector<std::string_view> a(20000), b(20000);
  for (auto& line : a) line = random() % 2 ? "x\n" : "y\n";
  for (auto& line : b) line = random() % 2 ? "x\n" : "y\n";
  check_script(diff_lines(a, b), a, b);
}

TEST(SplitLines, Terminators) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("a\nb\r\nc\rd"), (Lines{"a\n", "b\r\n", "c\r", "d"}));
  EXPECT_EQ(split_lines("\r\r\n\n"), (Lines{"\r", "\r\n", "\n"}));
  EXPECT_EQ(split_lines_at_line_feeds("a\r\nb\rc\n\nd"), (Lines{"a\r\n", "b\rc\n", "\n", "d"}));
  EXPECT_EQ(split_lines_at_line_feeds(""), Lines{});
}

}  // namespace
}  // namespace qm::diff
