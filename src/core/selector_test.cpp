/*
 * Checks parse_selector, which reads comma-separated terms into matchLabels and expressions, and
 * the helpers it is built from: split_set_term, parse_value_set, check_selector_label_key and
 * build_selector_expression. Accepted texts are compared with expected selectors built by the
 * local expr helper. Refused texts must throw SelectorError with an exact message, which
 * display_selector_error must give back unchanged. The refused cases also fix which check fires
 * first when a term breaks several rules.
 */
#include "core/selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::core {
namespace {

// Builds an expected expression in the shape the parser produces: glob operators keep compiled
// patterns in patterns, the other operators keep raw text in values, so expected globs compare
// equal only through compile_glob.
SelectorExpression expr(std::string key, SelectorOperator op, std::vector<std::string> values = {}) {
  SelectorExpression e;
  e.key = std::move(key);
  e.op = op;
  if (op == SelectorOperator::Glob || op == SelectorOperator::NotGlob) {
    for (const std::string& v : values) e.patterns.push_back(compile_glob(v));
  } else {
    e.values = std::move(values);
  }
  return e;
}

using Op = SelectorOperator;

TEST(ParseSelectorTest, AcceptedTexts) {
  struct Case {
    std::string text;
    std::map<std::string, std::string> labels;
    std::vector<SelectorExpression> expressions;
  };
  // Only the first equality on a key with a non-empty value goes to matchLabels; an empty value or
  // a repeated key becomes an In expression, as "a=,a=1" shows. "==" reads as "=", spaces around
  // key and value are trimmed, and text of white space alone, ideographic space included, gives
  // the empty selector. Only the outer parentheses of a set are removed, "=" splits before any set
  // form, commas inside parentheses do not split terms, and a value past 64 bits still passes.
  const std::vector<Case> cases = {
      {"", {}, {}},
      {"   ", {}, {}},
      {"\u3000\t", {}, {}},
      {"env=prod,tier in (web, api),!legacy,version>3,name~=web-*",
       {{"env", "prod"}},
       {expr("tier", Op::In, {"web", "api"}), expr("legacy", Op::DoesNotExist), expr("version", Op::Gt, {"3"}),
        expr("name", Op::Glob, {"web-*"})}},
      {"a=1,a=2", {{"a", "1"}}, {expr("a", Op::In, {"2"})}},
      {"a==1", {{"a", "1"}}, {}},
      {" a = 1 ", {{"a", "1"}}, {}},
      {"a=", {}, {expr("a", Op::In, {""})}},
      {"a=,a=1", {{"a", "1"}}, {expr("a", Op::In, {""})}},
      {"a!=b", {}, {expr("a", Op::NotIn, {"b"})}},
      {"a!~=b*", {}, {expr("a", Op::NotGlob, {"b*"})}},
      {"a~=b=c", {}, {expr("a", Op::Glob, {"b=c"})}},  // "~=" is looked for before "="
      {"a<3", {}, {expr("a", Op::Lt, {"3"})}},
      {"v>-12", {}, {expr("v", Op::Gt, {"-12"})}},
      {"v<-07", {}, {expr("v", Op::Lt, {"-07"})}},
      {"v>99999999999999999999999", {}, {expr("v", Op::Gt, {"99999999999999999999999"})}},
      {"x notin (a,b , c)", {}, {expr("x", Op::NotIn, {"a", "b", "c"})}},
      {"x in (a,a)", {}, {expr("x", Op::In, {"a", "a"})}},
      {"x in ((a))", {}, {expr("x", Op::In, {"(a)"})}},
      {"a=b in (c)", {{"a", "b in (c)"}}, {}},
      {"a=(b,c)", {{"a", "(b,c)"}}, {}},
      {"a.b/c_d-e", {}, {expr("a.b/c_d-e", Op::Exists)}},
      {"! legacy ", {}, {expr("legacy", Op::DoesNotExist)}},
      {std::string(128, 'k'), {}, {expr(std::string(128, 'k'), Op::Exists)}},
      {"a=\u00e9t\u00e9", {{"a", "\u00e9t\u00e9"}}, {}},  // label values have no rule
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LabelSelector s = parse_selector(c.text);
    EXPECT_EQ(s.match_labels, c.labels);
    EXPECT_EQ(s.match_expressions, c.expressions);
  }
}

TEST(ParseSelectorTest, RefusedTextsWithTheirMessages) {
  struct Case {
    std::string text, message;
  };
  // ">" is looked for before "<", so "a<>b" splits into key "a<" and Gt value "b"; the value rule
  // fails first, and with the integer value "1" the key rule fails instead. Likewise "a>=3" reads
  // as key "a>" with "=", "!a=b" takes all of "a=b" as the key, and "x in(a)" lacks the spaces of
  // a set and becomes one Exists key.
  const std::vector<Case> cases = {
      {",", "empty term"},
      {"a,,b", "empty term"},
      {"a,", "empty term"},
      {"a, ", "empty term"},
      {"a)", "unbalanced )"},
      {")(", "unbalanced )"},
      {"(a", "unbalanced ("},
      {"x in (a", "unbalanced ("},
      {"Env=x,a)", "unbalanced )"},  // splitting fails before any term is read
      {"a!=", "term a!= needs a value"},
      {"a>", "term a> needs a value"},
      {"a~= ", "term a~= needs a value"},
      {"a>=3", "invalid label key a>"},
      {"a<>b", "operator Gt needs exactly one integer value"},
      {"a<>1", "invalid label key a<"},
      {"!a=b", "invalid label key a=b"},
      {"!", "invalid label key "},
      {"x in ()", "empty value in set"},
      {"x in (a,)", "empty value in set"},
      {"x in (, a)", "empty value in set"},
      {"x in a", "expected (values) in a"},
      {"x in (a) b", "expected (values) in (a) b"},
      {"x notin (", "unbalanced ("},
      {"x in(a)", "invalid label key x in(a)"},
      {"X in (a)", "invalid label key X"},
      {"v>1.5", "operator Gt needs exactly one integer value"},
      {"v>+1", "operator Gt needs exactly one integer value"},
      {"v<-", "operator Lt needs exactly one integer value"},
      {"v>1 2", "operator Gt needs exactly one integer value"},
      {std::string(129, 'k'), "invalid label key " + std::string(129, 'k')},
      {"Env=prod", "invalid label key Env"},
      {"-a", "invalid label key -a"},
      {"a-", "invalid label key a-"},
      {"a b", "invalid label key a b"},
      {"\u00e9=x", "invalid label key \u00e9"},
      {"name~=web-[", "glob web-[: unterminated ["},
      {"name!~=a\\", "glob a\\: trailing backslash"},
      {"ok,Bad", "invalid label key Bad"},  // the first failing term ends parsing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_selector(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const SelectorError& e) {
      EXPECT_EQ(e.message(), c.message);
      // display_selector_error adds nothing to these messages.
      EXPECT_EQ(display_selector_error(e), c.message);
    }
  }
}

TEST(BuildSelectorExpressionTest, OperatorRulesComeBeforeTheKey) {
  struct Case {
    std::string key, op;
    std::vector<std::string> values;
    std::string message;  // empty: accepted
  };
  // Operator rules run before the key check, so "Bad" with NotIn and no values reports the value
  // count. Values are taken as given, so " 1" is not an integer here, and each Glob value is
  // compiled in turn, "[" failing after "a*".
  const std::vector<Case> cases = {
      {"a", "In", {""}, ""},
      {"a", "In", {}, "operator In needs at least one value"},
      {"Bad", "NotIn", {}, "operator NotIn needs at least one value"},
      {"a", "Exists", {}, ""},
      {"a", "Exists", {"x"}, "operator Exists takes no values"},
      {"a", "DoesNotExist", {"x"}, "operator DoesNotExist takes no values"},
      {"a", "Glob", {}, "operator Glob needs at least one value"},
      {"a", "NotGlob", {"a*", "["}, "glob [: unterminated ["},
      {"a", "Gt", {"1", "2"}, "operator Gt needs exactly one integer value"},
      {"a", "Lt", {""}, "operator Lt needs exactly one integer value"},
      {"a", "Lt", {" 1"}, "operator Lt needs exactly one integer value"},
      {"a", "Lt", {"0"}, ""},
      {"a", "in", {"x"}, "unknown operator in"},
      {"a", "", {}, "unknown operator "},
      {"Bad", "Gt", {"1"}, "invalid label key Bad"},
      {"", "Exists", {}, "invalid label key "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.op);
    try {
      SelectorExpression e = build_selector_expression(c.key, c.op, c.values);
      EXPECT_EQ(c.message, "") << "accepted";
      // On success the operator name and the values read back as given, glob values through their
      // source text.
      EXPECT_EQ(selector_operator_name(e.op), c.op);
      EXPECT_EQ(expression_values(e), c.values);
    } catch (const SelectorError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(SelectorHelpersTest, SplitSetTerm) {
  // Key and rest are both trimmed, also around the doubled spaces here.
  auto split = split_set_term(" tier  in  (a, b) ", " in ");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->key, "tier");
  EXPECT_EQ(split->rest, "(a, b)");
  // No split when " in " lacks its spaces or when the key part holds "=", "(" or "~", so such
  // terms fall to the other term forms.
  EXPECT_FALSE(split_set_term("tier in(a)", " in "));
  EXPECT_FALSE(split_set_term("a=b in (c)", " in "));
  EXPECT_FALSE(split_set_term("a(b in (c)", " in "));
  EXPECT_FALSE(split_set_term("a~b in (c)", " in "));
  EXPECT_FALSE(split_set_term("x\tin (c)", " in "));  // exactly one U+0020 each side
}

TEST(SelectorHelpersTest, ParseValueSet) {
  EXPECT_EQ(parse_value_set("( a ,b)"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parse_value_set("(a)"), (std::vector<std::string>{"a"}));
  // Each refusal quotes the whole input, and unbalanced parentheses get this message here rather
  // than the unbalanced ones from parse_selector's splitting.
  for (std::string bad : {"(", ")", "a", "(a", "a)"}) {
    try {
      parse_value_set(bad);
      ADD_FAILURE() << bad;
    } catch (const SelectorError& e) {
      EXPECT_EQ(e.message(), "expected (values) in " + bad);
    }
  }
}

TEST(SelectorHelpersTest, LabelKeyRule) {
  // Keys are 1 to 128 bytes of lowercase letters, digits and ".", "/", "_", "-", and may start
  // with a digit.
  for (const std::string& good : std::vector<std::string>{"a", "0", "a.b/c_d-e", "9z", std::string(128, 'x')}) {
    EXPECT_NO_THROW(check_selector_label_key(good)) << good;
  }
  for (const std::string& bad :
       std::vector<std::string>{"", "A", "a_", "_a", ".a", "a/", "a b", "a:b", std::string(129, 'x')}) {
    try {
      check_selector_label_key(bad);
      ADD_FAILURE() << bad;
    } catch (const SelectorError& e) {
      EXPECT_EQ(e.message(), "invalid label key " + bad);
    }
  }
}

}  // namespace
}  // namespace qm::core
