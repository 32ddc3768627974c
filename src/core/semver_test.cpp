/*
 * Tests the semver layer: strict parsing of version text with exact error messages, round-tripping
 * through to_string, precedence and total ordering, the plain-text fallback of version_less,
 * newest_version's choice among a list, and parsing and matching of version requirements. Each
 * table-driven test runs every case under SCOPED_TRACE, so a failing expectation names the input
 * text. Inputs that must be valid are built with the local v() helper, so a parser regression
 * shows up as an exception in that test rather than as a wrong comparison result.
 */
#include "core/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace qm::core {
namespace {

// Test-only parse helper. It throws std::invalid_argument rather than the library's Error, so a
// broken fixture is not confused with a parse error that a test expects.
Version v(std::string_view text) {
  std::optional<Version> parsed = parse_version(text);
  if (!parsed) throw std::invalid_argument("bad test version " + std::string(text));
  return *parsed;
}

// Each case checks both directions: the text parses to the expected fields, and to_string gives
// back exactly the same text. The last case is the largest accepted major number, UINT64_MAX.
TEST(ParseVersionTest, ValidVersions) {
  struct Case {
    std::string text;
    Version version;
  };
  const std::vector<Case> cases = {
      {"0.0.0", {0, 0, 0, "", ""}},
      {"1.2.3", {1, 2, 3, "", ""}},
      {"1.0.0-rc.4", {1, 0, 0, "rc.4", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0-alpha+001", {1, 0, 0, "alpha", "001"}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0-01a", {1, 0, 0, "01a", ""}},
      {"18446744073709551615.0.0", {UINT64_MAX, 0, 0, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Version is compared field by field here: major, minor, patch, pre-release and build
    // metadata.
    EXPECT_EQ(parse_version_or_throw(c.text), c.version);
    EXPECT_EQ(c.version.to_string(), c.text);
  }
}

// Each input must be rejected by both entry points. parse_version returns an empty optional, and
// parse_version_or_throw throws an Error with exactly the listed message. Quotes and control
// characters inside the message are printed escaped, for example '\\n' and '\\''. The input one
// past UINT64_MAX must report overflow, not a character error. A non-ASCII byte right after '-'
// counts as an empty pre-release segment.
TEST(ParseVersionTest, InvalidVersionsWithTheirMessages) {
  struct Case {
    std::string text, message;
  };
  const std::vector<Case> cases = {
      {"", "empty string, expected a semver version"},
      {"1", "unexpected end of input while parsing major version number"},
      {"1.2", "unexpected end of input while parsing minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"1.q.r", "unexpected character 'q' while parsing minor version number"},
      {"v1.2.3", "unexpected character 'v' while parsing major version number"},
      {"1,2.3", "unexpected character ',' after major version number"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.00.3", "invalid leading zero in minor version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a.", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3-a+b.", "empty identifier segment in build metadata"},
      {"1.2.3-a_b", "unexpected character '_' after pre-release identifier"},
      {"1.2.3+b!", "unexpected character '!' after build metadata"},
      {"1.2.3+b+c", "unexpected character '+' after build metadata"},
      {"1.2.3-\u00e9", "empty identifier segment in pre-release identifier"},
      {"1.2.3\u00e9", "unexpected character '\u00e9' after patch version number"},
      {"1.2.3\n", "unexpected character '\\n' after patch version number"},
      {"1.2.3'", "unexpected character '\\'' after patch version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(parse_version(c.text));
    try {
      parse_version_or_throw(c.text);
      // Reached only if nothing was thrown.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// Each adjacent pair is checked in both directions. compare_versions must agree with precedence
// whenever precedence is not equal. Numeric identifiers compare by value (9 < 10), numeric ones
// rank below alphanumeric ones, and ASCII upper case ranks below lower case (A < a).
TEST(CompareVersionsTest, PrecedenceAndTotalOrder) {
  // Each version ranks below the next one by precedence.
  const std::vector<std::string> ascending = {
      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
      "1.0.1",        "1.9.0",         "1.10.0",           "2.0.0-0",
      "2.0.0-9",      "2.0.0-10",      "2.0.0-A",          "2.0.0-a",
      "2.0.0",
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(ascending[i] + " < " + ascending[i + 1]);
    Version a = v(ascending[i]), b = v(ascending[i + 1]);
    EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::less);
    EXPECT_EQ(compare_precedence(b, a), std::strong_ordering::greater);
    EXPECT_EQ(compare_versions(a, b), std::strong_ordering::less);
    // Reflexivity: a version equals itself.
    EXPECT_EQ(compare_precedence(a, a), std::strong_ordering::equal);
  }
  // Build metadata: no precedence, but an order of its own.
  const std::vector<std::string> builds = {
      "1.0.0",   "1.0.0+0",  "1.0.0+00", "1.0.0+1",   "1.0.0+01",  "1.0.0+001",
      "1.0.0+2", "1.0.0+10", "1.0.0+a",  "1.0.0+a.0", "1.0.0+a.b", "1.0.0+b",
  };
  // Build metadata leaves precedence equal but still decides compare_versions. Numeric identifiers
  // compare by value, and equal values rank by their number of leading zeros (1 < 01 < 001).
  // Numbers come before letters, and a shorter identifier list comes first when it is a prefix of
  // the other (a < a.0).
  for (std::size_t i = 0; i + 1 < builds.size(); ++i) {
    SCOPED_TRACE(builds[i] + " < " + builds[i + 1]);
    Version a = v(builds[i]), b = v(builds[i + 1]);
    EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::equal);
    EXPECT_EQ(compare_versions(a, b), std::strong_ordering::less);
    EXPECT_EQ(compare_versions(b, a), std::strong_ordering::greater);
  }
  // Precedence outranks build metadata: the pre-release sorts first even though its build "z" is
  // above "a".
  EXPECT_EQ(compare_versions(v("1.0.0-rc.1+z"), v("1.0.0+a")), std::strong_ordering::less);
}

// When both texts are full semantic versions, version_less follows the semantic order, build
// metadata included. Otherwise it compares raw bytes, with a proper prefix first. So "1.10" <
// "1.9" because '1' < '9', "v1.2.0" is not less than "1.3.0" because 'v' > '1', and "" < "0".
TEST(VersionLessTest, SemanticVersionsThenPlainText) {
  struct Case {
    std::string a, b;
    bool less;
  };
  const std::vector<Case> cases = {
      {"1.9.0", "1.10.0", true},
      {"1.10.0", "1.9.0", false},
      {"1.0.0-rc.4", "1.0.0", true},
      {"1.0.0", "1.0.0-rc.4", false},
      {"1.0.0-rc.4", "1.0.0-rc.10", true},
      {"1.0.0-alpha", "1.0.0-alpha.1", true},
      {"1.0.0-rc.1", "1.0.0-alpha", false},
      {"1.0.0", "1.0.0+build.1", true},
      {"1.0.0+build.2", "1.0.0+build.10", true},
      {"2.0.0", "2.0.0", false},
      // Not both full semantic versions: byte order, a prefix first.
      {"1.10", "1.9", true},
      {"1.9", "1.10", false},
      {"1.2", "1.2.0", true},
      {"v1.2.0", "1.3.0", false},
      {"", "0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(version_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// newest_version returns the index of the greatest entry. On ties the later index wins (two
// "1.0.0" give 1). Non-semver entries fall back to byte order ("1.9" beats "1.10"), and an empty
// list gives nullopt.
TEST(NewestVersionTest, LinearScan) {
  struct Case {
    std::vector<std::string> versions;
    std::optional<std::size_t> newest;
  };
  const std::vector<Case> cases = {
      {{"1.2.0", "1.10.0", "1.9.3"}, 1},
      {{"1.0.0", "1.0.0-rc.4"}, 0},
      {{"1.0.0", "1.0.0"}, 1},
      {{"1.10", "1.9"}, 1},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(newest_version(c.versions), c.newest) << ::testing::PrintToString(c.versions);
  // Mixed texts have no consistent order, but one of them is still chosen.
  const std::vector<std::string> mixed = {"1.10.0", "1.9", "1.9.0", "abc", "0.1"};
  // Only the result's presence and range are checked; which index wins for mixed input is not
  // pinned.
  ASSERT_TRUE(newest_version(mixed));
  EXPECT_LT(*newest_version(mixed), mixed.size());
}

// to_string gives the normalized form. A bare version becomes caret, x and X become *, spaces
// around operators and commas are dropped, and comparators are joined by ", ". Trailing wildcards
// collapse ("1.*.*" becomes "1.*"), an operator with a wildcard keeps only the fixed part (">=1.*"
// becomes ">=1"), and build metadata is dropped.
TEST(ParseVersionReqTest, ParsedFormsAndTheirText) {
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> cases = {
      {"*", "*"},
      {"  x  ", "*"},
      {"X", "*"},
      {"1.2.3", "^1.2.3"},
      {"^1.2", "^1.2"},
      {"=2.0.0-rc.1", "=2.0.0-rc.1"},
      {">=1.0, <2", ">=1.0, <2"},
      {" >= 1.0 ,< 2 ", ">=1.0, <2"},
      {"~1.4.3", "~1.4.3"},
      {"1.*", "1.*"},
      {"1.x", "1.*"},
      {"1.2.*", "1.2.*"},
      {"1.2.X", "1.2.*"},
      {"1.*.*", "1.*"},
      {">=1.*", ">=1"},
      {"=1.2.3+build.5", "=1.2.3"},
      {"<=0.0.1-alpha", "<=0.0.1-alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_version_req(c.text).to_string(), c.shown);
  }
  // "*" is stored as an empty comparator list, which matches every release version.
  VersionReq star = parse_version_req("*");
  EXPECT_TRUE(star.comparators.empty());
  VersionReq wildcard = parse_version_req("1.2.*");
  ASSERT_EQ(wildcard.comparators.size(), 1u);
  // The wildcard keeps major and minor, an absent patch and an empty pre-release.
  EXPECT_EQ(wildcard.comparators[0], (Comparator{VersionOp::Wildcard, 1, 2, std::nullopt, ""}));
}

// The comparator limit is 32. 32 copies of "1" parse, 33 fail, and 32 followed by a trailing comma
// reports the limit instead of end of input. So the count is checked before the next comparator is
// parsed.
TEST(ParseVersionReqTest, InvalidRequirementsWithTheirMessages) {
  std::string many = "1";
  for (int i = 0; i < 32; ++i) many += ", 1";
  std::string most = "1";
  for (int i = 0; i < 31; ++i) most += ", 1";
  // Thirty-two comparators are the most accepted.
  EXPECT_EQ(parse_version_req(most).comparators.size(), 32u);

  struct Case {
    std::string text, message;
  };
  // Only the space character counts as skippable white space: a leading tab is an unexpected
  // character. Comparators must be comma-separated, so space-separated, hyphen-range and "||"
  // forms fail. A wildcard comparator must stand alone, and the message names the character
  // written (* or x). Text over 1000 bytes is rejected by length even when it is all spaces.
  const std::vector<Case> cases = {
      {"", "unexpected end of input while parsing major version number"},
      {"   ", "unexpected end of input while parsing major version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {">=", "unexpected end of input while parsing major version number"},
      {"v1", "unexpected character 'v' while parsing major version number"},
      {">=1.0 <2.0", "expected comma after minor version number, found '<'"},
      {"1.2.3 - 2.0", "expected comma after patch version number, found '-'"},
      {"1.2.* -pre", "expected comma after patch version number, found '-'"},
      {"1 || 2", "expected comma after major version number, found '|'"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"01", "invalid leading zero in major version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.x.3", "unexpected character after wildcard in version req"},
      {"*.1", "unexpected character after wildcard in version req"},
      {"*, 1.0", "wildcard req (*) must be the only comparator in the version req"},
      {"1.0, x", "wildcard req (x) must be the only comparator in the version req"},
      {"1.0, * ,2", "wildcard req (*) must be the only comparator in the version req"},
      {">= *", "unexpected character '*' while parsing major version number"},
      {"1,", "unexpected end of input while parsing major version number"},
      {"\t1", "unexpected character '\\t' while parsing major version number"},
      {"99999999999999999999", "value of major version number exceeds u64::MAX"},
      {many, "excessive number of version comparators"},
      {most + ",", "excessive number of version comparators"},
      {std::string(1001, ' '), "version requirement is longer than 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_version_req(c.text);
      // Reached only if the requirement was accepted.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// Each requirement must match every version in its first list and none in its second. A partial
// version widens the range ("=1.2" covers 1.2.x, "<=1.2" covers 1.2.9). Caret fixes the leftmost
// non-zero field, so "^0.0.3" matches only 0.0.3. Tilde fixes major and minor when minor is given.
// A plain "*" or "1.*" rejects pre-releases.
TEST(VersionReqMatchesTest, ComparatorMeanings) {
  struct Case {
    std::string req;
    std::vector<std::string> matching, other;
  };
  const std::vector<Case> cases = {
      {"*", {"0.0.0", "1.2.3", "99.0.0"}, {"1.0.0-rc.1"}},
      {"=1.2.3", {"1.2.3", "1.2.3+b"}, {"1.2.4", "1.2.3-rc.1"}},
      {"=1.2", {"1.2.0", "1.2.9"}, {"1.3.0"}},
      {"=1", {"1.0.0", "1.9.9"}, {"2.0.0"}},
      {">1.2.3", {"1.2.4", "2.0.0"}, {"1.2.3", "1.2.2", "1.2.4-rc.1"}},
      {">1.2", {"1.3.0"}, {"1.2.9"}},
      {">1", {"2.0.0"}, {"1.9.9"}},
      {">=1.2.3", {"1.2.3", "1.3.0"}, {"1.2.2"}},
      {"<1.2.3", {"1.2.2", "0.9.0"}, {"1.2.3", "1.2.3-rc.1"}},
      {"<1.2", {"1.1.9"}, {"1.2.0"}},
      {"<=1.2", {"1.2.9", "1.1.0"}, {"1.3.0"}},
      {"~1.2.3", {"1.2.3", "1.2.9"}, {"1.3.0", "1.2.2"}},
      {"~1.2", {"1.2.0", "1.2.9"}, {"1.3.0"}},
      {"~1", {"1.0.0", "1.9.0"}, {"2.0.0"}},
      {"^1.2.3", {"1.2.3", "1.9.9"}, {"2.0.0", "1.2.2"}},
      {"1.2.3", {"1.2.3", "1.9.9"}, {"2.0.0"}},
      {"^1.2", {"1.2.0", "1.9.0"}, {"1.1.9", "2.0.0"}},
      {"^1", {"1.0.0", "1.9.0"}, {"0.9.0", "2.0.0"}},
      {"^0.2.3", {"0.2.3", "0.2.9"}, {"0.3.0", "0.2.2"}},
      {"^0.2", {"0.2.0", "0.2.9"}, {"0.3.0"}},
      {"^0.0.3", {"0.0.3"}, {"0.0.4", "0.0.2"}},
      {"^0.0", {"0.0.0", "0.0.9"}, {"0.1.0"}},
      {"^0", {"0.0.0", "0.9.9"}, {"1.0.0"}},
      {"1.*", {"1.0.0", "1.9.9"}, {"2.0.0", "1.5.0-rc.1"}},
      {"1.2.*", {"1.2.0", "1.2.9"}, {"1.3.0"}},
      {">=1.0, <2", {"1.0.0", "1.9.9"}, {"2.0.0", "0.9.9"}},
      // A pre-release matches only through a comparator naming the same
      // major.minor.patch with a pre-release of its own.
      {">=1.2.3-alpha", {"1.2.3-alpha", "1.2.3-beta", "1.2.3", "1.2.4"}, {"1.2.4-alpha", "1.2.3-0"}},
      {"^1.2.3-rc.1", {"1.2.3-rc.1", "1.2.3-rc.2", "1.2.3", "1.3.0"}, {"1.2.3-rc.0", "1.3.0-rc.1"}},
      {"~1.2.3-beta", {"1.2.3-beta", "1.2.3"}, {"1.2.3-alpha", "1.2.4-beta"}},
      {">=1.0.0-rc.1, <2", {"1.0.0-rc.2", "1.5.0"}, {"1.5.0-rc.1"}},
      {"=1.2.3-rc.1", {"1.2.3-rc.1"}, {"1.2.3-rc.2", "1.2.3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.req);
    VersionReq req = parse_version_req(c.req);
    for (const std::string& m : c.matching) EXPECT_TRUE(req.matches(v(m))) << m;
    // v() is used for the versions, so a bad fixture throws instead of counting as a non-match.
    for (const std::string& o : c.other) EXPECT_FALSE(req.matches(v(o))) << o;
  }
}

}  // namespace
}  // namespace qm::core
