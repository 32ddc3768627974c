#include "spec/promql/regex_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::spec::promql {
namespace {

// Heights of the tree the server's engine builds of ^(?s:<expanded>)$, as
// its own parser gives them.
TEST(ExpandedTreeHeight, CountsAsTheServersEngineBuildsTheTree) {
  std::string non_capturing;
  for (int i = 0; i < 2000; ++i) non_capturing += "(?:";
  non_capturing += "a" + std::string(2000, ')');
  struct Case {
    std::string pattern;
    std::size_t height;
  };
  const std::vector<Case> cases = {
      {"a", 2},                 // ^, a, $ in one concatenation
      {"ab", 2},                // one literal
      {"(a)", 3},               // a capture is a level
      {"(?:ab|cd)", 3},         // an alternation is a level
      {"a|b", 2},               // single characters make one class
      {"a{0,10}", 21},          // (a(a(...)?)?)?: two levels a copy
      {"(?:a|b){0,10}", 21},    // the class repeated
      {"(?:ab|cd){0,10}", 22},  // the alternation repeated
      {"(?:a*){0,10}", 22},     // a* is a level of its own
      {"(?:){0,10}", 20},       // the first copy of nothing is nothing
      {"a{1000}", 2},           // copies of a character are one literal
      {"a{2,}", 3},             // a, then a+
      {"x(?:ab){0,10}y", 21},   // its members join the anchors
      {non_capturing, 2},       // groups that capture nothing are no level
  };
  for (const Case& c : cases) EXPECT_EQ(expanded_tree_height(c.pattern), c.height) << c.pattern.substr(0, 40);
}

}  // namespace
}  // namespace qm::spec::promql
