/*
 * Checks the JSON form of label selectors: selector_from_json reads an object with optional
 * matchLabels and matchExpressions members, selector_to_json writes one, and a selector parsed
 * from text by parse_selector must read back equal after being written. Refusals are checked by
 * the exact message of the SelectorError thrown, and the expected messages fix which check fires
 * first when an input breaks several rules. Table cases run in loops with SCOPED_TRACE naming the
 * input, so a failing case shows its JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/selector.h"

namespace qm::core {
namespace {

// Test inputs are written as JSON text; nlohmann's own parser reads them.
Json j(std::string_view text) { return Json::parse(text); }

TEST(SelectorJsonTest, EmptyForms) {
  EXPECT_TRUE(selector_from_json(j("{}")).empty());
  // Empty members read the same as absent ones, and writing an empty selector gives an empty
  // object rather than members holding empty values.
  EXPECT_TRUE(selector_from_json(j(R"({"matchLabels": {}, "matchExpressions": []})")).empty());
  EXPECT_EQ(selector_to_json(LabelSelector{}), Json::object());
}

TEST(SelectorJsonTest, WritesAndReadsBackTheTextForm) {
  // The second equality on key a cannot share the one-value matchLabels entry, so it is written as
  // an In expression holding "2".
  LabelSelector parsed = parse_selector("a=1,a=2,name~=web-**");
  Json written = selector_to_json(parsed);
  EXPECT_EQ(written, j(R"({"matchExpressions": [
                             {"key": "a", "operator": "In", "values": ["2"]},
                             {"key": "name", "operator": "Glob", "values": ["web-**"]}],
                           "matchLabels": {"a": "1"}})"));
  // Reading back gives an equal selector, so glob patterns keep their source text through the JSON
  // form.
  EXPECT_EQ(selector_from_json(written), parsed);
}

TEST(SelectorJsonTest, EveryOperatorRoundTrips) {
  LabelSelector parsed = parse_selector(
      "env=prod,tier in (web, api),x notin (a),!legacy,has,version>3,v<-07,name~=w[a-c]*,"
      "n!~=\\*");
  Json written = selector_to_json(parsed);
  // Indexes count only expressions: env=prod lands in matchLabels, so tier is 0, x is 1, legacy is
  // 2 and so on up to n at 7. Exists and DoesNotExist are written without a values member.
  EXPECT_EQ(written["matchExpressions"][2], j(R"({"key": "legacy", "operator": "DoesNotExist"})"));
  EXPECT_EQ(written["matchExpressions"][3], j(R"({"key": "has", "operator": "Exists"})"));
  // Integer values keep their text: the sign and leading zero of -07 survive, and the backslash
  // escape of the NotGlob pattern stays in its written value.
  EXPECT_EQ(written["matchExpressions"][5]["values"], j(R"(["-07"])"));
  EXPECT_EQ(written["matchExpressions"][7]["values"], j(R"(["\\*"])"));
  EXPECT_EQ(selector_from_json(written), parsed);
}

TEST(SelectorJsonTest, TableInExpressionStaysAnExpression) {
  // An In expression with a single value is not folded into matchLabels on reading.
  LabelSelector s = selector_from_json(j(R"({"matchExpressions": [{"key": "a", "operator": "In", "values": ["x"]}]})"));
  EXPECT_TRUE(s.match_labels.empty());
  ASSERT_EQ(s.match_expressions.size(), 1u);
  EXPECT_EQ(s.match_expressions[0].op, SelectorOperator::In);
}

TEST(SelectorJsonTest, AcceptedExpressionValues) {
  struct Case {
    std::string expression;
    std::vector<std::string> values;
  };
  // Integer JSON numbers become their decimal text across the full unsigned and signed 64-bit
  // ranges, strings and integers may mix in one list, and an Exists may omit values or give an
  // empty array.
  const std::vector<Case> cases = {
      {R"({"key": "a", "operator": "Exists", "values": []})", {}},
      {R"({"key": "a", "operator": "Exists"})", {}},
      {R"({"key": "v", "operator": "Gt", "values": [5]})", {"5"}},
      {R"({"key": "v", "operator": "Lt", "values": [-5]})", {"-5"}},
      {R"({"key": "v", "operator": "Gt", "values": [18446744073709551615]})", {"18446744073709551615"}},
      {R"({"key": "v", "operator": "Lt", "values": [-9223372036854775808]})", {"-9223372036854775808"}},
      {R"({"key": "a", "operator": "In", "values": ["", 1, "x"]})", {"", "1", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    LabelSelector s = selector_from_json(j(R"({"matchExpressions": [)" + c.expression + "]}"));
    ASSERT_EQ(s.match_expressions.size(), 1u);
    EXPECT_EQ(expression_values(s.match_expressions[0]), c.values);
  }
  // A number value writes back as a string.
  LabelSelector s = selector_from_json(j(R"({"matchExpressions": [{"key": "v", "operator": "Gt", "values": [5]}]})"));
  EXPECT_EQ(selector_to_json(s)["matchExpressions"][0]["values"], j(R"(["5"])"));
}

TEST(SelectorJsonTest, MatchLabelsKeepEmptyValues) {
  // Label values, unlike keys, may be empty or hold spaces.
  LabelSelector s = selector_from_json(j(R"({"matchLabels": {"a": "", "b": "x y"}})"));
  EXPECT_EQ(s.match_labels, (std::map<std::string, std::string>{{"a", ""}, {"b", "x y"}}));
}

TEST(SelectorJsonTest, RefusedValuesWithTheirMessages) {
  struct Case {
    std::string json, message;
  };
  // In {"zone": 1, "matchLabels": 5} the bad matchLabels is reported, not the unknown zone. An
  // unknown field is reported before a missing one, a non-string key or a null operator counts as
  // missing, only integer numbers pass as values, operator rules come before the key check, and a
  // bad element after a good one is still found.
  const std::vector<Case> cases = {
      {"[]", "selector must be a table"},
      {R"("env=prod")", "selector must be a table"},
      {"null", "selector must be a table"},
      {R"({"labels": {}})", "unknown selector field labels"},
      {R"({"zone": 1, "matchLabels": 5})", "matchLabels must be a table"},
      {R"({"matchLabels": {}, "zone": 1})", "unknown selector field zone"},
      {R"({"matchLabels": {"Env": "x"}})", "invalid label key Env"},
      {R"({"matchLabels": {"env": 1}})", "matchLabels.env must be a string"},
      {R"({"matchLabels": {"b": 1, "A": "x"}})", "invalid label key A"},  // "A" sorts first
      {R"({"matchExpressions": {}})", "matchExpressions must be an array"},
      {R"({"matchExpressions": ["a"]})", "expression must be a table"},
      {R"({"matchExpressions": [{"key": "a", "op": "Exists"}]})", "unknown expression field op"},
      {R"({"matchExpressions": [{"Key": 7, "op": 1}]})", "unknown expression field Key"},
      {R"({"matchExpressions": [{"operator": "Exists"}]})", "expression needs key"},
      {R"({"matchExpressions": [{"key": 7, "operator": "Exists"}]})", "expression needs key"},
      {R"({"matchExpressions": [{"key": "a"}]})", "expression needs operator"},
      {R"({"matchExpressions": [{"key": "a", "operator": null}]})", "expression needs operator"},
      {R"({"matchExpressions": [{"key": "a", "operator": "Exists", "values": ["x"]}]})",
       "operator Exists takes no values"},
      {R"({"matchExpressions": [{"key": "v", "operator": "Gt", "values": [5.0]}]})", "values must be strings"},
      {R"({"matchExpressions": [{"key": "v", "operator": "In", "values": [true]}]})", "values must be strings"},
      {R"({"matchExpressions": [{"key": "v", "operator": "In", "values": [null]}]})", "values must be strings"},
      {R"({"matchExpressions": [{"key": "v", "operator": "In", "values": [["x"]]}]})", "values must be strings"},
      {R"({"matchExpressions": [{"key": "v", "operator": "Gt", "values": 5}]})", "values must be an array"},
      {R"({"matchExpressions": [{"key": "a", "operator": "in", "values": ["x"]}]})", "unknown operator in"},
      {R"({"matchExpressions": [{"key": "A", "operator": "In", "values": []}]})",
       "operator In needs at least one value"},
      {R"({"matchExpressions": [{"key": "A", "operator": "In", "values": ["x"]}]})", "invalid label key A"},
      {R"({"matchExpressions": [{"key": "a", "operator": "Glob", "values": ["[z-a]"]}]})",
       "glob [z-a]: reversed range z-a"},
      {R"({"matchExpressions": [{"key": "a", "operator": "Exists"}, 3]})", "expression must be a table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Only SelectorError is caught; any other exception escapes and fails the test, and a return
    // without throwing is reported as accepted.
    try {
      selector_from_json(j(c.json));
      ADD_FAILURE() << "accepted";
    } catch (const SelectorError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace qm::core
