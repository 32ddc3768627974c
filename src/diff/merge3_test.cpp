/*
 * Checks merge3 against a table of inputs and expected outputs, then the verbatim copying of
 * conflict labels. It also tests change_hunks and region_lines directly on small bases split with
 * split_lines_at_line_feeds.
 */
#include "diff/merge3.h"

#include <gtest/gtest.h>

#include "diff/lines.h"

namespace qm::diff {
namespace {

// One table row: name labels a failure; text and conflicts are what merge3 must return when called
// with labels "ours" and "theirs".
struct Case {
  const char* name;
  std::string base, ours, theirs;
  std::string text;
  std::size_t conflicts;
};

// The rows cover the shortcuts that return a side byte for byte, clean and conflicting regions,
// touching hunks, pure insertions and appends, and line-feed handling at the text's end.
TEST(Merge3, GoldenCases) {
  const std::vector<Case> cases = {
      {"all empty", "", "", "", "", 0},
      {"the same change on both sides, no final line feed", "a\n", "b", "b", "b", 0},
      {"ours unchanged takes theirs byte for byte", "a\n", "a\n", "x", "x", 0},
      {"theirs unchanged takes ours byte for byte", "a\n", "y", "a\n", "y", 0},
      {"changes apart merge cleanly", "a\nb\nc\n", "A\nb\nc\n", "a\nb\nC\n", "A\nb\nC\n", 0},
      {"adjacent lines conflict", "a\nb\nc\n", "A\nb\nc\n", "a\nB\nc\n",
       "<<<<<<< ours\nA\nb\n=======\na\nB\n>>>>>>> theirs\nc\n", 1},
      {"different insertions at one place", "a\nb\n", "a\nX\nb\n", "a\nY\nb\n",
       "a\n<<<<<<< ours\nX\n=======\nY\n>>>>>>> theirs\nb\n", 1},
      {"an insertion touching a change of the other side", "a\nb\nc\nd\ne\n", "a\nB\nc\nd\nx\ne\n", "a\nb\nc\nD\ne\n",
       "a\nB\nc\n<<<<<<< ours\nd\nx\n=======\nD\n>>>>>>> theirs\ne\n", 1},
      {"an insertion before a line the other side changes", "a\nb\nc\n", "a\nX\nb\nc\n", "a\nB\nc\n",
       "a\n<<<<<<< ours\nX\nb\n=======\nB\n>>>>>>> theirs\nc\n", 1},
      {"the same insertion on both sides, once", "a\nb\nc\n", "a\nX\nb\nc\nO\n", "a\nX\nb\nc\n", "a\nX\nb\nc\nO\n", 0},
      {"both append", "a\n", "a\nX\n", "a\nY\n", "a\n<<<<<<< ours\nX\n=======\nY\n>>>>>>> theirs\n", 1},
      {"an append touching a change of the last line", "a\nb\n", "a\nb\nX\n", "a\nB\n",
       "a\n<<<<<<< ours\nb\nX\n=======\nB\n>>>>>>> theirs\n", 1},
      {"a deletion against a change", "a\nb\nc\n", "a\nc\n", "a\nB\nc\n",
       "a\n<<<<<<< ours\n=======\nB\n>>>>>>> theirs\nc\n", 1},
      {"an empty base makes both whole sides one block", "", "x\ny\n", "x\nz\n",
       "<<<<<<< ours\nx\ny\n=======\nx\nz\n>>>>>>> theirs\n", 1},
      {"no final line feed anywhere stays so", "a\nb\nc", "A\nb\nc", "a\nb\nC", "A\nb\nC", 0},
      {"a removed final line feed is not carried over", "a\nb\nc\nd\n", "a\nb\nc\nd", "A\nb\nc\nd\n", "A\nb\nc\nd\n",
       0},
      {"a conflict ends with a line feed", "a", "b", "c", "<<<<<<< ours\nb\n=======\nc\n>>>>>>> theirs\n", 1},
      {"carriage returns are ordinary bytes", "a\r\nb\r\nc\r\n", "a\nb\r\nc\r\n", "a\r\nb\r\nC\r\n", "a\nb\r\nC\r\n",
       0},
      {"two conflicts", "a\nb\nc\nd\ne\n", "A\nb\nc\nd\nE\n", "1\nb\nc\nd\n5\n",
       "<<<<<<< ours\nA\n=======\n1\n>>>>>>> theirs\nb\nc\nd\n<<<<<<< ours\nE\n=======\n5\n>>>>>>> theirs\n", 2},
  };
  // Every row is checked even after a failure, and the streamed name tells which one failed.
  for (const Case& c : cases) {
    MergeResult result = merge3(c.base, c.ours, c.theirs, "ours", "theirs");
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.conflicts, c.conflicts) << c.name;
  }
}

// Labels with spaces or any other text appear unchanged after the seven-character markers.
TEST(Merge3, LabelsAreCopiedVerbatim) {
  MergeResult result = merge3("a\n", "b\n", "c\n", "working copy", "r7");
  EXPECT_EQ(result.text, "<<<<<<< working copy\nb\n=======\nc\n>>>>>>> r7\n");
}

TEST(ChangeHunks, OneHunkPerRunOfChanges) {
  const std::vector<std::string_view> base = split_lines_at_line_feeds("a\nb\nc\nd\n");
  using Lines = std::vector<std::string_view>;
  // In base a b c d against X c d Y, a and b are replaced by X as hunk [0,2), and Y after d is a
  // pure insertion at the base end, [4,4).
  EXPECT_EQ(change_hunks(base, split_lines_at_line_feeds("X\nc\nd\nY\n")),
            (std::vector<Hunk>{{Lines{"X\n"}, 0, 2}, {Lines{"Y\n"}, 4, 4}}));
  // Deleting b and c gives a hunk over [1,3) that has no lines.
  EXPECT_EQ(change_hunks(base, split_lines_at_line_feeds("a\nd\n")), (std::vector<Hunk>{{Lines{}, 1, 3}}));
  // A side equal to the base has no hunks.
  EXPECT_TRUE(change_hunks(base, base).empty());
}

TEST(RegionLines, BaseLinesAroundTheHunks) {
  const std::vector<std::string_view> base = split_lines_at_line_feeds("a\nb\nc\nd\ne\n");
  using Lines = std::vector<std::string_view>;
  const Hunk replace{Lines{"X\n"}, 1, 2};
  const Hunk insert{Lines{"Y\n"}, 3, 3};
  EXPECT_EQ(region_lines(base, 1, 4, {&replace, &insert}), (Lines{"X\n", "c\n", "Y\n", "d\n"}));
  // With no hunks, a side's region lines are just the base lines of the region.
  EXPECT_EQ(region_lines(base, 1, 4, {}), (Lines{"b\n", "c\n", "d\n"}));
}

}  // namespace
}  // namespace qm::diff
