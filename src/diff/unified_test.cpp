/*
 * Checks unified_diff against golden outputs: empty, added and deleted files, missing final line
 * feeds, carriage-return and CRLF line ends, and how changes group into hunks by their distance.
 * It then checks change_regions on small texts.
 */
#include "diff/unified.h"

#include <gtest/gtest.h>

namespace qm::diff {
namespace {

// Builds "line first\n" through "line last\n", with change_at in place of line number changed;
// with the default changed = 0 and first at least 1, every line stays numbered.
std::string numbered(int first, int last, std::string_view change_at = {}, int changed = 0) {
  std::string text;
  for (int i = first; i <= last; ++i)
    text += i == changed ? std::string(change_at) : "line " + std::to_string(i) + "\n";
  return text;
}

// Each row gives the full expected output for the names "a/x.toml" and "b/x.toml".
TEST(UnifiedDiff, GoldenCases) {
  struct Case {
    const char* name;
    std::string old_text;
    std::string new_text;
    std::string diff;
  };
  const std::vector<Case> cases = {
      {"no difference", "a\nb\n", "a\nb\n", ""},
      {"both empty", "", "", ""},
      {"added file", "", "a\nb\n", "--- a/x.toml\n+++ b/x.toml\n@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"deleted file", "a\nb\n", "", "--- a/x.toml\n+++ b/x.toml\n@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"one line file", "a\n", "b\n", "--- a/x.toml\n+++ b/x.toml\n@@ -1 +1 @@\n-a\n+b\n"},
      {"final line feed removed", "line\n", "line",
       "--- a/x.toml\n+++ b/x.toml\n@@ -1 +1 @@\n-line\n+line\n\\ No newline at end of file\n"},
      {"final line feed added", "a\nline", "a\nline\n",
       "--- a/x.toml\n+++ b/x.toml\n@@ -1,2 +1,2 @@\n a\n-line\n\\ No newline at end of file\n+line\n"},
      {"context without a final line feed", "a\nb\nc", "a\nB\nc",
       "--- a/x.toml\n+++ b/x.toml\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n\\ No newline at end of file\n"},
      {"three lines of context", numbered(1, 10), numbered(1, 10, "five\n", 5),
       "--- a/x.toml\n+++ b/x.toml\n@@ -2,7 +2,7 @@\n line 2\n line 3\n line 4\n-line 5\n+five\n line 6\n line 7\n"
       " line 8\n"},
      {"insertion at the top", "a\nb\nc\nd\ne\n", "new\na\nb\nc\nd\ne\n",
       "--- a/x.toml\n+++ b/x.toml\n@@ -1,3 +1,4 @@\n+new\n a\n b\n c\n"},
      {"insertion inside", "a\nb\nc\nd\ne\nf\ng\nh\n", "a\nb\nc\nd\nnew\ne\nf\ng\nh\n",
       "--- a/x.toml\n+++ b/x.toml\n@@ -2,6 +2,7 @@\n b\n c\n d\n+new\n e\n f\n g\n"},
      {"carriage returns end lines", "a\rb\r", "a\rc\r", "--- a/x.toml\n+++ b/x.toml\n@@ -1,2 +1,2 @@\n a\r-b\r+c\r"},
      {"crlf lines", "a\r\nb\r\n", "a\r\nc\r\n", "--- a/x.toml\n+++ b/x.toml\n@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
  };
  // The streamed name tells which row failed.
  for (const Case& c : cases) {
    EXPECT_EQ(unified_diff("a/x.toml", "b/x.toml", c.old_text, c.new_text), c.diff) << c.name;
  }
}

TEST(UnifiedDiff, ChangesSixLinesApartShareAHunk) {
  // Lines 2 and 9 changed: 6 equal lines between them.
  std::string old_text = numbered(1, 12);
  std::string new_text = old_text;
  new_text.replace(new_text.find("line 2\n"), 7, "two\n");
  new_text.replace(new_text.find("line 9\n"), 7, "nine\n");
  // The first change at old index 1 backs off to 0, and the last ends at 9; adding 3 gives 12, so
  // one hunk "-1,12 +1,12".
  EXPECT_EQ(unified_diff("a/x", "b/x", old_text, new_text),
            "--- a/x\n+++ b/x\n@@ -1,12 +1,12 @@\n line 1\n-line 2\n+two\n line 3\n line 4\n line 5\n line 6\n"
            " line 7\n line 8\n-line 9\n+nine\n line 10\n line 11\n line 12\n");
}

TEST(UnifiedDiff, ChangesSevenLinesApartFormTwoHunks) {
  // Lines 2 and 10 changed: 7 equal lines between them.
  std::string old_text = numbered(1, 14);
  std::string new_text = old_text;
  new_text.replace(new_text.find("line 2\n"), 7, "two\n");
  new_text.replace(new_text.find("line 10\n"), 8, "ten\n");
  // The first hunk ends at 2 + 3 = 5, giving "-1,5". The second change at index 9 starts its hunk
  // at 6 ("7") and ends it at min(14, 13) = 13, giving "-7,7".
  EXPECT_EQ(unified_diff("a/x", "b/x", old_text, new_text),
            "--- a/x\n+++ b/x\n@@ -1,5 +1,5 @@\n line 1\n-line 2\n+two\n line 3\n line 4\n line 5\n"
            "@@ -7,7 +7,7 @@\n line 7\n line 8\n line 9\n-line 10\n+ten\n line 11\n line 12\n line 13\n");
}

TEST(ChangeRegions, RemovedAndAddedLinesOfEachRegion) {
  using Lines = std::vector<std::string_view>;
  // The second region is a pure insertion of "e", which is kept without a terminator because
  // regions carry lines exactly as split.
  EXPECT_EQ(change_regions("a\nb\nc\nd\n", "a\nB\nc\nd\ne"),
            (std::vector<ChangeRegion>{{Lines{"b\n"}, Lines{"B\n"}}, {Lines{}, Lines{"e"}}}));
  // Equal texts give no regions.
  EXPECT_TRUE(change_regions("same", "same").empty());
  // Deleting the whole text gives one region that adds nothing.
  EXPECT_EQ(change_regions("gone\n", ""), (std::vector<ChangeRegion>{{Lines{"gone\n"}, Lines{}}}));
}

}  // namespace
}  // namespace qm::diff
