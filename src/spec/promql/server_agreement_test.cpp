// Cases where the parser must answer as the server's PromQL engine does, in
// its default settings: regular expressions, durations, the label selector
// of info() and the syntax of recent releases. Also the few places where we
// refuse what the server would take in silently wrong.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "spec/promql/check.h"
#include "spec/promql/quote.h"
#include "spec/promql/test_support.h"

namespace qm::spec::promql {
namespace {

struct Refused {
  const char* text;
  const char* message;
};

struct Accepted {
  const char* text;
  const char* parenthesized;
};

void expect_refused(const std::vector<Refused>& cases) {
  for (const Refused& c : cases) {
    EXPECT_EQ(check_promql(c.text), std::optional<std::string>(std::string("1:") + c.message)) << c.text;
  }
}

void expect_accepted(const std::vector<Accepted>& cases) {
  for (const Accepted& c : cases) {
    const std::string printed = testing::parenthesized(c.text);
    EXPECT_EQ(printed, c.parenthesized) << c.text;
    EXPECT_EQ(testing::parenthesized(printed), printed) << c.text;  // reads back the same
  }
}

TEST(PromqlServerAgreement, RegularExpressionsTheServerRefuses) {
  expect_refused({
      {R"(x{a=~"\\1"})", R"(6: parse error: invalid regular expression "\\1": invalid escape sequence: \1)"},
      {R"(x{a=~"\\q"})", R"(6: parse error: invalid regular expression "\\q": invalid escape sequence: \q)"},
      {R"(x{a=~"\\pA"})", R"(6: parse error: invalid regular expression "\\pA": invalid character class range: \pA)"},
      {R"(x{a=~"[[:nope:]]"})",
       R"(6: parse error: invalid regular expression "[[:nope:]]": invalid character class range: [:nope:])"},
      {R"(x{a=~"[z-a]"})", R"(6: parse error: invalid regular expression "[z-a]": invalid character class range: z-a)"},
      {R"x(x{a=~"(?i-)a"})x",
       R"x(6: parse error: invalid regular expression "(?i-)a": invalid or unsupported Perl syntax: (?i-))x"},
      {R"x(x{a=~"(?i)*"})x",
       R"x(6: parse error: invalid regular expression "(?i)*": missing argument to repetition operator: *)x"},
      {R"x(x{a=~"(a{1000}){1000}"})x",
       R"x(6: parse error: invalid regular expression "(a{1000}){1000}": invalid repeat count: {1000})x"},
      {R"x(x{a=~"(?<=x)"})x",
       R"x(6: parse error: invalid regular expression "(?<=x)": invalid or unsupported Perl syntax: (?<)x"},
      // RE2 knows \C (any byte); the server's engine does not, in or out of a class.
      {R"(x{a=~"a\\C"})", R"(6: parse error: invalid regular expression "a\\C": invalid escape sequence: \C)"},
      {R"(x{a!~"[\\C]"})", R"(6: parse error: invalid regular expression "[\\C]": invalid escape sequence: \C)"},
  });
}

TEST(PromqlServerAgreement, RegularExpressionsTheServerAccepts) {
  expect_accepted({
      {R"(x{a=~"\\Q\\C\\E"})", R"(x{a=~"\\Q\\C\\E"})"},  // quoted: the two characters \ and C
      {R"x(x{a=~"(?<n>x)"})x", R"x(x{a=~"(?<n>x)"})x"},
      {R"(x{a=~"\\p{Greek}+|[[:alpha:]]"})", R"(x{a=~"\\p{Greek}+|[[:alpha:]]"})"},
      {R"x(x{a=~"(?i)Ab\\d{1,3}"})x", R"x(x{a=~"(?i)Ab\\d{1,3}"})x"},
  });
}

// The server's engine counts repetitions and nesting its own way: a count
// above 1000 is refused however it is written, and the pattern may nest at
// most 1000 deep once its bounded repetitions are expanded (x{0,3} is
// (x(x(x)?)?)?, two levels for each copy) and it is put inside the anchored
// group of the match. Groups that capture nothing make no level.
TEST(PromqlServerAgreement, RepetitionsAndNestingAsTheServersEngineCountsThem) {
  // The pattern inside a PromQL string, its backslashes doubled.
  const auto matcher = [](const std::string& pattern) {
    std::string text = R"(x{a=~")";
    for (char c : pattern) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text + R"("})";
  };
  std::string non_capturing;
  for (int i = 0; i < 2000; ++i) non_capturing += "(?:";
  non_capturing += "a" + std::string(2000, ')');
  struct Case {
    std::string pattern;
    const char* error;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {"a{99999999999}", "invalid repeat count: {99999999999}"},
      {"a{1,99999999999}", "invalid repeat count: {1,99999999999}"},
      {"(a{99999999999}", "invalid repeat count: {99999999999}"},
      {"\\q{99999999999}", "invalid escape sequence: \\q"},  // the first fault wins
      {"a{1001}", "invalid repeat count: {1001}"},
      {"a{1000}", nullptr},
      {"a{01}", nullptr},  // not a count: the brace is a character
      {"a{0,499}", nullptr},
      {"a{0,500}", "expression nests too deeply"},
      {"a{0,1000}", "expression nests too deeply"},
      {"a{1,500}", nullptr},
      {"a{1,501}", "expression nests too deeply"},
      {"(ab){0,499}", nullptr},
      {"(ab){0,500}", "expression nests too deeply"},
      {"(?:a*){0,499}", nullptr},
      {"(?:a*){0,500}", "expression nests too deeply"},
      {std::string(998, '(') + "a" + std::string(998, ')'), nullptr},
      {std::string(999, '(') + "a" + std::string(999, ')'), "expression nests too deeply"},
      {non_capturing, nullptr},
  };
  for (const Case& c : cases) {
    const std::string text = matcher(c.pattern);
    const std::optional<std::string> expected =
        c.error ? std::optional<std::string>(
                      fmt::format("1:6: parse error: invalid regular expression {}: {}", go_quote(c.pattern), c.error))
                : std::nullopt;
    EXPECT_EQ(check_promql(text), expected) << c.pattern.substr(0, 40);
  }
}

// A pattern of plain text, or of plain texts joined by "|", is compared as
// text by the server and never read as an expression: bytes that are not
// UTF-8 are valid there, and nowhere else in a pattern.
TEST(PromqlServerAgreement, PlainTextPatternsAreNeverReadAsExpressions) {
  expect_accepted({
      {R"(x{a=~"\xff"})", R"(x{a=~"\xff"})"},
      {R"(x{a=~"a|\xffb|c"})", R"(x{a=~"a|\xffb|c"})"},
      {R"(x{a!~"\xff"})", R"(x{a!~"\xff"})"},
  });
  expect_refused({
      {R"(x{a=~"\xff*"})", R"(6: parse error: invalid regular expression "\xff*": invalid UTF-8)"},
      {R"(x{a=~"[\xff]"})", R"(6: parse error: invalid regular expression "[\xff]": invalid UTF-8)"},
      // An empty text among them matches the empty label value.
      {R"({a=~"a|\xff|"})", "1: parse error: vector selector must contain at least one non-empty matcher"},
      {R"({a!~"\xff"})", "1: parse error: vector selector must contain at least one non-empty matcher"},
  });
}

// Whether a matcher matches the empty text is decided by running the
// anchored expression on it; a repetition after a character of several
// bytes repeats the whole character.
TEST(PromqlServerAgreement, MatchersThatMatchTheEmptyText) {
  expect_refused({
      {R"({a=~"é*"})", "1: parse error: vector selector must contain at least one non-empty matcher"},
      {R"({a=~"\\n?"})", "1: parse error: vector selector must contain at least one non-empty matcher"},
      {R"({a!~"é+"})", "1: parse error: vector selector must contain at least one non-empty matcher"},
  });
  expect_accepted({
      {R"({a!~"é?"})", R"({a!~"é?"})"},
      {R"({a=~"é+"})", R"({a=~"é+"})"},
      {R"x({a!~"(?s).*"})x", R"x({a!~"(?s).*"})x"},
  });
}

// "@ start()" and "@ end()" written before a range are the range's own, as
// the server reads them; a timestamp there, or an offset, is refused.
TEST(PromqlServerAgreement, ModifiersBeforeARange) {
  expect_accepted({
      {"x @ start()[5m]", "x[5m] @ start()"},
      {"last_over_time(up @ end()[30s])", "last_over_time(up[30s] @ end())"},
      {"x @ start()[5m] offset 1m", "x[5m] @ start() offset 1m"},
      {"x @ end()[5m:1m]", "x @ end()[5m:1m]"},
  });
  expect_refused({
      {"rate(x @ 100 [5m])", "14: parse error: no @ modifiers allowed before range"},
      {"x @ start() offset 5m [5m]", "23: parse error: no offset modifiers allowed before range"},
      {"x @ start()[5m] @ end()", "1: parse error: @ <timestamp> may not be set multiple times"},
      {"x @ start()[5m][5m]", "16: parse error: ranges only allowed for vector selectors"},
      {"sum(x) @ start()[5m]",
       "1: parse error: @ modifier must be preceded by an instant vector selector or range vector selector or a "
       "subquery"},
  });
}

TEST(PromqlServerAgreement, DurationsBeyondSignedNanoseconds) {
  expect_refused({
      {"x[293y]", "3: parse error: duration out of range"},
      {"x offset 106752d", "10: parse error: duration out of range"},
      {"x[5m:106752d]", "6: parse error: duration out of range"},
      {"x[9223372037]", "3: parse error: duration out of range"},
      {"x offset -9223372037", "10: parse error: duration out of range"},
      {"x offset 1e300", "10: parse error: duration out of range"},
      {"1000y", "1: parse error: duration out of range"},
  });
  expect_accepted({
      {"x[292y]", "x[292y]"},
      {"x[106751d23h47m16s854ms]", "x[106751d23h47m16s854ms]"},
      {"x offset -106751d", "x offset -106751d"},
  });
}

TEST(PromqlServerAgreement, InfoTakesLabelMatchersOnly) {
  expect_refused({
      {"info(x, y)", "9: parse error: expected label selectors only, got vector selector instead"},
      {R"(info(x, y{a="b"}))", "9: parse error: expected label selectors only, got vector selector instead"},
      {R"(info(x, {a="b"}[5m]))", "9: parse error: expected label selectors only"},
      {R"(info(x, ({a="b"})))", "9: parse error: expected label selectors only"},
      {R"(info(x, -{a="b"}))", "9: parse error: expected label selectors only"},
      // Matchers that all match the empty text are allowed only as the whole argument.
      {R"(info(x, {a=~".*"} + 1))", "9: parse error: vector selector must contain at least one non-empty matcher"},
      {R"(info(x, {a=~".*"}, {b=""}))", "20: parse error: vector selector must contain at least one non-empty matcher"},
  });
  expect_accepted({
      {R"(info(x, {a="b"}))", R"(info(x, {a="b"}))"},
      {R"(info(x, {a=~".*"}))", R"(info(x, {a=~".*"}))"},
      {"info(x, {})", "info(x, {})"},
      {R"(info(x, {__name__="y"} offset 1m))", R"(info(x, {__name__="y"} offset 1m))"},
      {R"(info(rate(x[5m]), {"k"}))", R"(info(rate(x[5m]), {__name__="k"}))"},
  });
}

TEST(PromqlServerAgreement, QuotedMetricAndLabelNames) {
  expect_accepted({
      {R"({"x"})", R"({__name__="x"})"},
      {R"(x{"a"="b"})", R"(x{a="b"})"},
      {R"({"foo.bar"} + 1)", R"(({__name__="foo.bar"} + 1))"},
      {R"({"a.b"=~"x", 'c'})", R"({"a.b"=~"x",__name__="c"})"},
      {R"({"x", "y"})", R"({__name__="x",__name__="y"})"},
      {R"(sum by ("a") (x))", "sum by (a) (x)"},
      {R"(sum without ("a b") (x))", R"(sum without ("a b") (x))"},
      {R"(x * on(":a") group_left("b.c") y)", R"((x * on(":a") group_left("b.c") y))"},
  });
  expect_refused({
      {R"(x{"y"})", R"(1: parse error: metric name must not be set twice: "x" or "y")"},
      {R"(sum by ("") (x))", R"(9: parse error: invalid label name for grouping: "")"},
      {R"(sum by ("\xff") (x))", R"(9: parse error: invalid label name for grouping: "\xff")"},
      {R"({"a"!="b"})", "1: parse error: vector selector must contain at least one non-empty matcher"},
  });
}

TEST(PromqlServerAgreement, NumbersAndDurationsInEachOthersPlace) {
  expect_accepted({
      {"x[5]", "x[5s]"},
      {"x[1.5]", "x[1s500ms]"},
      {"x[0x10]", "x[16s]"},
      {"x[--5m]", "x[5m]"},
      {"x[5m:30]", "x[5m:30s]"},
      {"x[0.0001]", "x[0.0001]"},
      {"x offset 1", "x offset 1s"},
      {"x offset -1.5", "x offset -1s500ms"},
      {"x offset 0s", "x offset 0s"},
      {"x offset 0", "x offset 0s"},
      {"x offset +1h", "x offset 1h"},
      {"time() - 1h", "(time() - 1h)"},
      {"x > 5m", "(x > 5m)"},
      {"-1h30m", "(-1h30m)"},
      {"topk(1m, x)", "topk(1m, x)"},
      {"x @ 1h", "x @ 3600"},
      {"1_000 + 0x_f", "(1000 + 15)"},
  });
  expect_refused({
      {"x[-5]", "3: parse error: duration must be greater than 0"},
      {"x[0]", "3: parse error: duration must be greater than 0"},
      {"x[5m:+-1]", "6: parse error: duration must be greater than 0"},
      {"x[Inf]", "3: parse error: duration out of range"},
      {"x[5 m]", "5: parse error: unexpected identifier \"m\" in range or subquery selector, expected \":\" or \"]\""},
      {"1__0", "1: parse error: bad number or duration syntax: \"1__0\""},
  });
}

TEST(PromqlServerAgreement, LabelListsAndTrimOperators) {
  expect_accepted({
      {"sum by (:x) (y)", R"(sum by (":x") (y))"},
      {"sum by (a:b, c) (y)", R"(sum by ("a:b", c) (y))"},
      {"x >/ 0", "(x >/ 0)"},
      {"x </ on(a) y", "(x </ on(a) y)"},
      {"x </ 1 > 2", "((x </ 1) > 2)"},
  });
}

// Where the server's engine would take a text in and run it wrongly, we
// refuse it: a timestamp or offset it cannot hold, a range it rounds to 0,
// and letters after white space inside brackets, which it reads as ":"
// (rate(x[5 m]) is rate(x[5s:]) there, a subquery of five seconds).
TEST(PromqlServerAgreement, WhatWeRefuseOnPurpose) {
  expect_refused({
      {"x @ 1e20", "1: parse error: timestamp out of bounds for @ modifier: 1e+20"},
      {"x offset NaN", "10: parse error: duration out of range"},
      {"x[1e-10]", "3: parse error: duration must be greater than 0"},
      {"rate(x[5 m])",
       "10: parse error: unexpected identifier \"m\" in range or subquery selector, expected \":\" or \"]\""},
      {"x[5 m30s]",
       "5: parse error: unexpected identifier \"m30s\" in range or subquery selector, expected \":\" or \"]\""},
      {"x[5s x 5s]",
       "6: parse error: unexpected identifier \"x\" in range or subquery selector, expected \":\" or \"]\""},
  });
}

}  // namespace
}  // namespace qm::spec::promql
