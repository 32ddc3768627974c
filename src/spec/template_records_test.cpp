/*
 * Tests reading and writing of the template records Use, UseDefaults, ForEach, Param and Alert
 * through read_typed and the matching serialize_ functions. Each record reads from a map of named
 * fields or from a positional array, and in the tested cases writing leaves out fields that are
 * unset, empty or false. Round-trip checks confirm that reading a written record gives back an
 * equal record. Error cases compare the exact ReadError text, including the path prefix that leads
 * from a map member's key down to the failing field.
 */
#include "spec/template_records.h"

#include <gtest/gtest.h>

#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;
using testing::json;
using testing::read_error;

// The unknown-field message for Use ends with this list of accepted keys. It is kept in one place
// because two expected messages below are built from it.
constexpr const char* kUseKeys = "one of `template`, `with`, `tags`, `alertLabels`, `notes`";
// The variant names of ParamType, in the order the unknown-variant message lists them. Both
// bad-type cases in ParamTest.Errors append it to their expected text.
constexpr const char* kParamTypes =
    "one of `string`, `integer`, `number`, `boolean`, `duration`, `list`, `table`, `secret`";

TEST(UseTest, ReadsAndWrites) {
  Use bare = read_typed<Use>(json(R"({"template": "cpu"})"));
  // A map with only `template` reads with empty `with`, `tags` and `alertLabels` and no notes, and
  // it writes back as that same one-key map.
  EXPECT_EQ(bare, (Use{"cpu", {}, {}, {}, std::nullopt}));
  EXPECT_EQ(serialize_use(bare), json(R"({"template": "cpu"})"));
  // Positional forms.
  EXPECT_EQ(read_typed<Use>(json(R"(["cpu"])")), bare);
  // Positional elements fill the fields in declaration order, so the second element is the `with`
  // map. Its values are kept as Json, so the port compares as the integer 8080.
  Use with = read_typed<Use>(json(R"(["cpu", {"port": 8080}])"));
  EXPECT_EQ(with.with.at("port"), Json(8080));

  // `with` keeps every kind of value unchanged, label references included.
  Json full = json(R"({
      "template": "web",
      "with": {"s": "x", "i": -3, "f": 2.5, "b": false, "a": [1, "two"],
               "t": {"nested": {"k": 1}}, "host": {"label": "region"}},
      "tags": {"env": "prod"}, "alertLabels": {"team": "ops"}, "notes": "n"})");
  // The label reference under `host` stays a plain object in `with` and is not resolved on
  // reading. Writing the full record reproduces the input exactly, and reading that output gives
  // an equal Use.
  Use use = read_typed<Use>(full);
  EXPECT_EQ(use.with.at("host"), json(R"({"label": "region"})"));
  EXPECT_EQ(serialize_use(use), full);
  EXPECT_EQ(read_typed<Use>(serialize_use(use)), use);
}

TEST(UseTest, Errors) {
  // Each pair is an input text and its exact ReadError message. The array cases bound the
  // positional form: zero elements fails because `template` is missing, six fails as too many, so
  // one to five elements read.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})", "missing field `template`"},
      {R"({"template": "a", "tags": {"env": 1}})", "tags.env: invalid type: integer `1`, expected a string"},
      {R"({"template": "a", "params": {}})", std::string("params: unknown field `params`, expected ") + kUseKeys},
      {R"({"template": "a", "with": []})", "with: invalid type: sequence, expected a map"},
      {R"([])", "invalid length 0, expected struct Use with 5 elements"},
      {R"(["a", {}, {}, {}, null, 1])", "invalid length 6, expected fewer elements in array"},
      {R"("web")", R"(invalid type: string "web", expected struct Use)"},
  };
  // Streaming `text` names the failing input when an expectation does not hold.
  for (const auto& [text, message] : cases) EXPECT_EQ(read_error<Use>(text), message) << text;
  // Within a map of uses, the member's key leads the path.
  EXPECT_EQ((read_error<std::map<std::string, Use>>(R"({"web": {}})")), "web: missing field `template`");
  EXPECT_EQ((read_error<std::map<std::string, Use>>(R"({"web": {"params": 1}})")),
            std::string("web.params: unknown field `params`, expected ") + kUseKeys);
}

TEST(UseDefaultsTest, ReadsAndWrites) {
  // An empty object reads and writes back as an empty object, so no default field is emitted.
  EXPECT_EQ(serialize_use_defaults(read_typed<UseDefaults>(json("{}"))), json("{}"));
  UseDefaults tags_only = read_typed<UseDefaults>(json(R"({"tags": {"a": "1"}})"));
  EXPECT_EQ(serialize_use_defaults(tags_only), json(R"({"tags": {"a": "1"}})"));
  // A zero-length array reads as UseDefaults{}. This differs from Use, where the same input fails
  // because `template` is required.
  EXPECT_EQ(read_typed<UseDefaults>(json("[]")), UseDefaults{});
  EXPECT_EQ(read_error<UseDefaults>(R"({"tags": "x"})"), R"(tags: invalid type: string "x", expected a map)");
  // Only `tags` and `alertLabels` are accepted as keys, so `labels` is refused with the two names
  // in the message.
  EXPECT_EQ(read_error<UseDefaults>(R"({"labels": {}})"),
            "labels: unknown field `labels`, expected `tags` or `alertLabels`");
}

TEST(ForEachTest, ReadsAndWrites) {
  // `param` is required and `tag` is optional, so a map holding only a tag fails.
  EXPECT_EQ(read_error<ForEach>(R"({"tag": "t"})"), "missing field `param`");
  ForEach bare = read_typed<ForEach>(json(R"({"param": "ports"})"));
  EXPECT_EQ(bare, (ForEach{"ports", std::nullopt}));
  EXPECT_EQ(serialize_for_each(bare), json(R"({"param": "ports"})"));
  // The two-element positional form sets both fields, and it writes back in the map form.
  ForEach tagged = read_typed<ForEach>(json(R"(["ports", "port"])"));
  EXPECT_EQ(serialize_for_each(tagged), json(R"({"param": "ports", "tag": "port"})"));
  EXPECT_EQ(read_error<ForEach>(R"({"x": 1})"), "x: unknown field `x`, expected `param` or `tag`");
  EXPECT_EQ(read_error<ForEach>("[]"), "invalid length 0, expected struct ForEach with 2 elements");
}

TEST(ParamTest, ReadsAndWrites) {
  // `required` and `alert` set to false are omitted on writing, so only `type` remains in the
  // output.
  Param bare = read_typed<Param>(json(R"({"type": "integer", "required": false, "alert": false})"));
  EXPECT_EQ(serialize_param(bare), json(R"({"type": "integer"})"));
  // A default of 0 and a true flag are both written, while the empty `values` list is dropped.
  Param zero = read_typed<Param>(json(R"({"type": "integer", "required": true, "default": 0,
                                         "values": [], "alert": true, "description": "d"})"));
  EXPECT_EQ(serialize_param(zero), json(R"({"type": "integer", "required": true, "default": 0, "alert": true,
                     "description": "d"})"));
  // A default that does not fit the type reads here.
  Param odd = read_typed<Param>(json(R"({"type": "boolean", "default": "yes", "values": ["a"]})"));
  // The reader does not compare a default with the declared type. check_param in
  // template_validation reports that mismatch through parse_param_value.
  EXPECT_EQ(odd.default_value, Json("yes"));
  EXPECT_EQ(read_typed<Param>(serialize_param(odd)), odd);
  // Walks every ParamType by index up to the size of its name table, which assumes the enumerators
  // run from 0 in the same order as the names. For each type it checks that the written name
  // equals param_type_name and that reading the name back gives the same type.
  for (std::size_t i = 0; i < EnumNames<ParamType>::names.size(); ++i) {
    auto type = static_cast<ParamType>(i);
    EXPECT_EQ(serialize_param_type(type), Json(std::string(param_type_name(type))));
    EXPECT_EQ(read_typed<Param>(json(R"({"type": )" + serialize_param_type(type).dump() + "}")).type, type);
  }
}

TEST(ParamTest, Errors) {
  // Type names are case-sensitive, so "String" is refused like "float". `type` accepts a string or
  // a map, and the map form expects a unit value under the variant's key, so a string there fails.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})", "missing field `type`"},
      {R"({"type": "float"})", std::string("type: unknown variant `float`, expected ") + kParamTypes},
      {R"({"type": "String"})", std::string("type: unknown variant `String`, expected ") + kParamTypes},
      {R"({"type": 1})", "type: invalid type: integer `1`, expected string or map"},
      {R"({"type": {"string": "x"}})", R"(type.string: invalid type: string "x", expected unit)"},
      {R"({"type": "string", "required": "yes"})", R"(required: invalid type: string "yes", expected a boolean)"},
      {R"({"type": "string", "values": [1]})", "values[0]: invalid type: integer `1`, expected a string"},
      {R"([])", "invalid length 0, expected struct Param with 6 elements"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(read_error<Param>(text), message) << text;
}

TEST(AlertTest, ReadsAndWrites) {
  // `window` and `for` are required, while `expr`, `absent`, `summary`, `description` and `labels`
  // may be left out.
  Alert plain = read_typed<Alert>(json(R"({"expr": "up == 0", "window": "5m", "for": "1m"})"));
  // Fields in declaration order: expr, absent, window, for, summary, description, labels.
  EXPECT_EQ(plain, (Alert{"up == 0", std::nullopt, "5m", "1m", std::nullopt, std::nullopt, {}}));
  EXPECT_EQ(serialize_alert(plain), json(R"({"expr": "up == 0", "window": "5m", "for": "1m"})"));
  Json both = json(R"({"expr": "a", "absent": "b", "window": "5m", "for": "0s",
                       "summary": "s", "description": "d", "labels": {"severity": "page"}})");
  Alert full = read_typed<Alert>(both);
  EXPECT_EQ(serialize_alert(full), both);
  EXPECT_EQ(read_typed<Alert>(serialize_alert(full)), full);
  // A null first element leaves `expr` unset while the second fills `absent`. Four elements are
  // enough because `window` and `for` are the last required fields, whereas two or three elements
  // fail below.
  EXPECT_EQ(read_typed<Alert>(json(R"([null, "absent_expr", "5m", "1m"])")).absent, "absent_expr");

  // The last case is reported as an unknown field even though neither `expr` nor `absent` is
  // given, since reading requires neither of them.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"expr": "a"})", "missing field `window`"},
      {R"({"expr": "a", "window": "5m"})", "missing field `for`"},
      {R"(["a", "b"])", "invalid length 2, expected struct Alert with 7 elements"},
      {R"(["a", "b", "5m"])", "invalid length 3, expected struct Alert with 7 elements"},
      {R"({"window": "5m", "for": "1m", "severity": "x"})",
       "severity: unknown field `severity`, expected one of `expr`, `absent`, `window`, `for`, "
       "`summary`, `description`, `labels`"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(read_error<Alert>(text), message) << text;
  // For a map of alerts, the alert's name leads the path of the missing field.
  EXPECT_EQ((read_error<std::map<std::string, Alert>>(R"({"HighLoad": {"expr": "x"}})")),
            "HighLoad: missing field `window`");
}

}  // namespace
}  // namespace qm::spec
