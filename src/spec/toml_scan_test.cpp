#include "spec/toml_scan.h"

#include <gtest/gtest.h>

namespace qm::spec {
namespace {

std::string dotted(int segments) {
  std::string key = "a";
  for (int i = 1; i < segments; ++i) key += ".a";
  return key;
}

// Texts whose deepest value is at depth 3 or less, with strings and comments
// that look like deep keys.
TEST(TomlScanTest, StringsAndCommentsAreNotKeys) {
  const std::string deep = dotted(40);
  const std::vector<std::string> texts = {
      "a = \"" + deep + " = 1\"",
      "a = '" + deep + "'",
      "a = \"\"\"\n" + deep + " = 1\n[" + deep + "]\n\"\"\"",
      "a = '''\n[" + deep + "]\n'''",
      "a = \"\"\"x\\\"\"\"\n" + deep + "\"\"\"",
      "a = \"\"\"\"\"\"\nb = 1",
      "a = '''x'''''\nb = 1",
      "# " + deep + " = 1\na = 1",
      "a = 1 # [" + deep + "]",
      "a = [\n  1, # " + deep + "\n  2,\n]",
      "a = { b = \"}\", c = ']' }\nd = 1",
      "\"quoted.key\" = 1\n'lit.key' = 2",
      "[ a . \"b.c\" ]\nd = 1",
      "when = 1979-05-27 07:32:00\nx = [1979-05-27 07:32:00, 1]",
      "\xEF\xBB\xBF"
      "a = 1",
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(nests_deeper_than(text, 3)) << text;
  }
}

TEST(TomlScanTest, CountsEveryLevelOfAKey) {
  struct Case {
    std::string text;
    std::size_t depth;  // the deepest value under a key
  };
  const std::vector<Case> cases = {
      {"a = 1", 1},
      {"a.b.c = 1", 3},
      {"[a.b]", 2},
      {"[a.b]\nc.d = 1", 4},
      {"[[a]]", 2},
      {"[[a]]\nb = 1", 3},
      {"a = { b = { c = [1] } }", 3},
      {"a = [{ b.c = 1 }]", 4},
      {"a = [[{ b = 1 }]]", 4},
      {"[x]\n[a]\nb = 1", 2},
      {"a = {}", 1},
      // Array elements under the deepest key are not refused here.
      {"a = [[1]]", 1},
      {"a = [[[]]]", 1},
      {"a = [[], {}]", 1},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(nests_deeper_than(c.text, c.depth)) << c.text;
    EXPECT_TRUE(nests_deeper_than(c.text, c.depth - 1)) << c.text;
  }
}

TEST(TomlScanTest, ResumesAfterTextItDoesNotUnderstand) {
  EXPECT_TRUE(nests_deeper_than("= = =\n" + dotted(40) + " = 1", 32));
  EXPECT_TRUE(nests_deeper_than("a = [1 2]\n[" + dotted(40) + "]", 32));
  EXPECT_FALSE(nests_deeper_than("a = \"unterminated", 32));
  EXPECT_FALSE(nests_deeper_than("", 32));
}

TEST(TomlScanTest, HugeKeysWithoutRecursion) {
  EXPECT_TRUE(nests_deeper_than(dotted(200000) + " = 1", 32));
  std::string tables;
  for (int i = 0; i < 100000; ++i) tables += "{a=";
  EXPECT_TRUE(nests_deeper_than("a = " + tables, 32));
  // Arrays are followed only as deep as the reader itself goes: a key
  // within that reach is found, anything past it is the reader's to refuse.
  auto arrays = [](std::size_t levels, const std::string& inner) {
    return "x = " + std::string(levels, '[') + inner + std::string(levels, ']');
  };
  EXPECT_TRUE(nests_deeper_than(arrays(255, "{ " + dotted(100000) + " = 1 }"), 32));
  EXPECT_FALSE(nests_deeper_than(arrays(256, "{ " + dotted(100000) + " = 1 }"), 32));
  EXPECT_FALSE(nests_deeper_than("a = " + std::string(200000, '['), 32));
}

}  // namespace
}  // namespace qm::spec
