/*
 * Checks compile_glob against token lists written out by hand and against its three error
 * messages. It then checks that compile_glob_values keeps order and reports only the first failing
 * value. The helpers lit, cls and one build expected tokens, so each case reads close to its
 * pattern. Every loop traces the pattern under test, so a failure names its row.
 */
#include "core/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/selector.h"

namespace qm::core {
namespace {

GlobToken lit(char32_t ch) { return GlobLiteral{ch}; }
GlobToken cls(std::vector<GlobRange> ranges, bool negated = false) { return GlobClass{std::move(ranges), negated}; }
// A single-character member is stored as a range with equal ends, so "[a-a]" and "[a]" compile to
// the same class.
GlobRange one(char32_t ch) { return GlobRange{ch, ch}; }

TEST(CompileGlobTest, TokensOfValidPatterns) {
  struct Case {
    std::string pattern;
    std::vector<GlobToken> tokens;
  };
  // The cases cover star merging, each escape, "]" and "-" at the edges of a class, negation,
  // non-ASCII code points and the empty pattern, which gives no tokens at all.
  const std::vector<Case> cases = {
      {"", {}},
      {"web-*", {lit('w'), lit('e'), lit('b'), lit('-'), GlobAnyRun{}}},
      {"a**b", {lit('a'), GlobAnyRun{}, lit('b')}},
      {"a***b", {lit('a'), GlobAnyRun{}, lit('b')}},
      {"*?*", {GlobAnyRun{}, GlobAnyOne{}, GlobAnyRun{}}},
      {"??", {GlobAnyOne{}, GlobAnyOne{}}},
      {"\\*", {lit('*')}},
      {"\\*\\*", {lit('*'), lit('*')}},  // escaped stars do not merge
      {"\\\\\\?\\[", {lit('\\'), lit('?'), lit('[')}},
      {"]{}", {lit(']'), lit('{'), lit('}')}},
      {"\u00e9\u2192", {lit(0xE9), lit(0x2192)}},
      {"[]]", {cls({one(']')})}},
      {"[!]a]", {cls({one(']'), one('a')}, true)}},
      {"[!a-c]", {cls({GlobRange{'a', 'c'}}, true)}},
      {"[^a]", {cls({one('^'), one('a')})}},
      {"[a-]", {cls({one('a'), one('-')})}},
      {"[-a]", {cls({one('-'), one('a')})}},
      {"[a-b-c]", {cls({GlobRange{'a', 'b'}, one('-'), one('c')})}},
      {"[\\]]", {cls({one(']')})}},
      {"[a-\\z]", {cls({GlobRange{'a', 'z'}})}},
      {"[a-a]", {cls({one('a')})}},
      {"[*?[]", {cls({one('*'), one('?'), one('[')})}},
      {"[\u00e0-\u00ff]x", {cls({GlobRange{0xE0, 0xFF}}), lit('x')}},
      {"x[ab]*", {lit('x'), cls({one('a'), one('b')}), GlobAnyRun{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    GlobPattern compiled = compile_glob(c.pattern);
    // The compiled pattern keeps its text verbatim, escapes included, next to the tokens.
    EXPECT_EQ(compiled.text, c.pattern);
    EXPECT_EQ(compiled.tokens, c.tokens);
  }
}

TEST(CompileGlobTest, MalformedPatterns) {
  struct Case {
    std::string pattern, message;
  };
  // Every "unterminated [" case ends inside a class. "[]" and "[!]" fail because their "]" is
  // taken as the first member, and "[\]" because the escape makes "]" a member.
  const std::vector<Case> cases = {
      {"a\\", "trailing backslash"},     {"[a\\", "trailing backslash"},
      {"[a-\\", "trailing backslash"},   {"[", "unterminated ["},
      {"[a", "unterminated ["},          {"[]", "unterminated ["},
      {"[!]", "unterminated ["},         {"[!", "unterminated ["},
      {"[a-", "unterminated ["},         {"[\\]", "unterminated ["},
      {"[z-a]", "reversed range z-a"},   {"[\u00ff-\u00e0]", "reversed range \u00ff-\u00e0"},
      {"[b-\\a]", "reversed range b-a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    try {
      compile_glob(c.pattern);
      // Reached only when nothing was thrown; an exception of another type escapes the loop and
      // fails the test as well.
      ADD_FAILURE() << "compiled";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(CompileGlobTest, ValuesCompileInOrderAndTheFirstFailureWins) {
  // Valid values come back one pattern per value, in the order given.
  std::vector<GlobPattern> patterns = compile_glob_values({"a*", "b?"});
  ASSERT_EQ(patterns.size(), 2u);
  EXPECT_EQ(patterns[0].text, "a*");
  EXPECT_EQ(patterns[1].text, "b?");

  struct Case {
    std::vector<std::string> values;
    std::string message;
  };
  // The last case has two bad values, but the message names only "[z-a]", the first of them.
  const std::vector<Case> cases = {
      {{"web-["}, "glob web-[: unterminated ["},
      {{"a*", "["}, "glob [: unterminated ["},
      {{"[z-a]", "x\\"}, "glob [z-a]: reversed range z-a"},
  };
  for (const Case& c : cases) {
    try {
      compile_glob_values(c.values);
      ADD_FAILURE() << "compiled";
    } catch (const SelectorError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace qm::core
