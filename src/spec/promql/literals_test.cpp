// Number and duration literals, and the regular expressions of matchers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "spec/promql/literals.h"
#include "spec/promql/regex_check.h"

namespace qm::spec::promql {
namespace {

// Each case pairs a text with what number_value gives for it, where nullopt means the text is
// rejected. "017" is octal (15), but "018" holds an 8 and so reads as decimal 18. "1e309"
// overflows and gives nothing, while "1e-400" underflows to 0. "-1" is rejected because a sign is
// not part of the literal; the parser reads it as a unary operator.
TEST(PromqlLiterals, NumberValues) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"0", 0.0},
      {"42", 42.0},
      {"1.25", 1.25},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"1e-3", 0.001},
      {"0x10", 16.0},
      {"0XfF", 255.0},
      {"017", 15.0},
      {"018", 18.0},
      {"0.5", 0.5},
      {"Inf", inf},
      {"iNF", inf},
      {"1e308", 1e308},
      {"1e309", std::nullopt},
      {"1e-400", 0.0},
      {"0.0001e-400", 0.0},
      {"9223372036854775807", 9223372036854775807.0},
      {"99999999999999999999", 1e20},
      {"0x7fffffffffffffff", 9223372036854775807.0},
      {"0x8000000000000000", std::nullopt},
      {"0777777777777777777777777", 777777777777777777777777.0},
      {"", std::nullopt},
      {"1e", std::nullopt},
      {"1e999!!!!!!!!!!!!!!!!!!!!!!!!!", std::nullopt},
      {"0x", std::nullopt},
      {"-1", std::nullopt},
      // Underscores between digits, or after the prefix of a hexadecimal number.
      {"1_000", 1000.0},
      {"1_000.5", 1000.5},
      {"0x_ff", 255.0},
      {"0x1_0", 16.0},
      {"1e1_0", 1e10},
      {"1__0", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"1_.5", std::nullopt},
      {"1._5", std::nullopt},
      {"1_e5", std::nullopt},
  };
  // The text is streamed into each failure so that a failed case names its input.
  for (const Case& c : cases) EXPECT_EQ(number_value(c.text), c.value) << c.text;
  // NaN is checked apart from the table because NaN never compares equal to itself, so EXPECT_EQ
  // on the optional would fail.
  EXPECT_TRUE(std::isnan(*number_value("NaN")));
  EXPECT_TRUE(std::isnan(*number_value("nan")));
}

// Each case gives the expected nanoseconds and the exact error text; "" means duration_ns leaves
// the error empty.
TEST(PromqlLiterals, Durations) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ns;
    const char* error;
  };
  // Cases are written in milliseconds times this factor.
  constexpr std::int64_t ms = kNsPerMs;
  // The int64 limit is 9223372036854775807 ns, which is 9223372036854 ms plus 775807 ns.
  // 106751d23h47m16s854ms adds up to exactly 9223372036854 ms, so it fits, while one more
  // millisecond does not.
  const Case cases[] = {
      {"0", 0, ""},
      {"1ms", ms, ""},
      {"5m", 300000 * ms, ""},
      {"1h30m", 5400000 * ms, ""},
      {"1y", 31536000000 * ms, ""},
      {"1y1w1d1h1m1s1ms", (31536000000 + 604800000 + 86400000 + 3600000 + 60000 + 1000 + 1) * ms, ""},
      {"90s", 90000 * ms, ""},
      {"0s", 0, ""},
      // The server's range: signed 64-bit nanoseconds, 292 years and a bit.
      {"292y", 292 * 31536000000 * ms, ""},
      {"106751d23h47m16s854ms", 9223372036854 * ms, ""},
      {"106751d23h47m16s855ms", std::nullopt, "duration out of range"},
      {"106752d", std::nullopt, "duration out of range"},
      {"293y", std::nullopt, "duration out of range"},
      {"292471209y", std::nullopt, "duration out of range"},
      {"99999999999999999999ms", std::nullopt, "duration out of range"},
      {"", std::nullopt, "not a valid duration string: \"\""},
      {"5", std::nullopt, "not a valid duration string: \"5\""},
      {"m", std::nullopt, "not a valid duration string: \"m\""},
      {"1m1h", std::nullopt, "not a valid duration string: \"1m1h\""},
      {"1s1s", std::nullopt, "not a valid duration string: \"1s1s\""},
      {"1ms1s", std::nullopt, "not a valid duration string: \"1ms1s\""},
      {"1.5h", std::nullopt, "not a valid duration string: \"1.5h\""},
      {"1x", std::nullopt, "not a valid duration string: \"1x\""},
  };
  for (const Case& c : cases) {
    // A fresh string per case keeps one case's message out of the next case's check.
    std::string error;
    EXPECT_EQ(duration_ns(c.text, error), c.ns) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// Seconds written where a duration goes, in nanoseconds, within the range.
TEST(PromqlLiterals, SecondsAsDurations) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 2^51 ns is about 2251799.8 s. That is why 2000000.0000001 s keeps its 100 extra ns,
  // 3000000.0000001 s rounds to whole milliseconds, and 3000000.0006 s rounds its 0.6 ms up to
  // 3000000001 ms. 9223372037 s is 9223372037e9 ns, which is past the int64 limit.
  const std::pair<double, std::optional<std::int64_t>> cases[] = {
      {0, 0},
      {5, 5 * kNsPerSecond},
      {-1.5, -1500 * kNsPerMs},
      {0.0001, 100000},
      {1e-10, 0},
      {9223372036.0, 9223372036 * kNsPerSecond},
      {2000000.0000001, 2000000000000100},        // below 2^51 ns: nanoseconds
      {3000000.0000001, 3000000 * kNsPerSecond},  // beyond: whole milliseconds
      {3000000.0006, 3000000001 * kNsPerMs},
      {9223372037.0, std::nullopt},
      {-9223372037.0, std::nullopt},
      {1e300, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
      {nan, std::nullopt},
  };
  for (const auto& [seconds, ns] : cases) EXPECT_EQ(seconds_to_ns(seconds), ns) << seconds;
}

TEST(PromqlLiterals, DurationText) {
  // Inputs are milliseconds. 691200000 is 8 days, which gives "8d" and not "1w1d" because 7 days
  // do not divide it. 31622400000 is 366 days, which is not a whole number of years. The most
  // negative int64 still gets a "-" and its full breakdown.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0s"},
      {1, "1ms"},
      {1500, "1s500ms"},
      {5400000, "1h30m"},
      {86400000, "1d"},
      {604800000, "1w"},
      {691200000, "8d"},
      {31536000000, "1y"},
      {31622400000, "366d"},
      {-300000, "-5m"},
      {std::numeric_limits<std::int64_t>::min(), "-106751991167d7h12m55s808ms"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(format_duration(ms), text) << ms;
}

// check_regex gives an error or nothing, plus whether the pattern matches the empty text; the flag
// is compared only for patterns without an error.
TEST(PromqlLiterals, RegexStructureAndEmptyMatch) {
  struct Case {
    const char* pattern;
    bool matches_empty;
    const char* error;
  };
  // "{" and "x{2" are not repeats, so they are literal text and raise no error. "a{,3}" likewise
  // matches only its literal text, so it is not empty. "\b" needs a word character beside it,
  // while "\B" holds on empty text.
  const Case cases[] = {
      {"", true, ""},
      {"a", false, ""},
      {".*", true, ""},
      {".+", false, ""},
      {"a?", true, ""},
      {"a|", true, ""},
      {"a|b", false, ""},
      {"(a|b)*", true, ""},
      {"(?:a)+", false, ""},
      {"a{0}", true, ""},
      {"a{0,3}", true, ""},
      {"a{1,}", false, ""},
      {"a{,3}", false, ""},
      {"^$", true, ""},
      {"^", true, ""},
      {"\\b", false, ""},
      {"\\B", true, ""},
      {"\\A\\z", true, ""},
      {"\\Q\\E", true, ""},
      {"\\Q.*\\E", false, ""},
      {"[^a]*", true, ""},
      {"[]a]", false, ""},
      {"[[:alpha:]]", false, ""},
      {"[a\\]]", false, ""},
      {"(?i)", true, ""},
      {"(?i)abc", false, ""},
      {"(?s:.*)", true, ""},
      {"(?P<name>x)", false, ""},
      {"(?<name>x)?", true, ""},
      {"\\pL*", true, ""},
      {"\\p{Greek}", false, ""},
      {"\\x{41}", false, ""},
      {"a*?", true, ""},
      {"{", false, ""},
      {"x{2", false, ""},
      {"(", false, "missing closing ): ("},
      {"a)", false, "unexpected ): a)"},
      {"[a", false, "missing closing ]: [a"},
      {"+", false, "missing argument to repetition operator: +"},
      {"a|*", false, "missing argument to repetition operator: *"},
      {"a*+", false, "invalid nested repetition operator: *+"},
      {"a{2}{3}", false, "invalid nested repetition operator: {2}{3}"},
      {"a{1001}", false, "invalid repeat count: {1001}"},
      {"a{3,2}", false, "invalid repeat count: {3,2}"},
      {"(?!a)", false, "invalid or unsupported Perl syntax: (?!"},
      {"(?P<>a)", false, "invalid named capture: (?P<>"},
      {"\\", false, "trailing backslash at end of expression"},
      {"\\p{Greek", false, "invalid character class range: \\p{Greek"},
  };
  for (const Case& c : cases) {
    const RegexCheck check = check_regex(c.pattern);
    // value_or("") lets "" in the table stand for no error.
    EXPECT_EQ(check.error.value_or(""), c.error) << c.pattern;
    if (!check.error) {
      EXPECT_EQ(check.matches_empty, c.matches_empty) << c.pattern;
    }
  }
  // Capture groups count towards the server's nesting limit, with the
  // anchored group it puts around the pattern; groups left open are
  // reported as such however many there are.
  EXPECT_EQ(check_regex(std::string(998, '(') + std::string(998, ')')).error, std::nullopt);
  EXPECT_EQ(check_regex(std::string(999, '(') + std::string(999, ')')).error, "expression nests too deeply");
  // The message quotes the pattern, so only its start is compared.
  EXPECT_TRUE(check_regex(std::string(1000000, '(')).error.value_or("").starts_with("missing closing ): ((("));
}

}  // namespace
}  // namespace qm::spec::promql
