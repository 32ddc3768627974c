// The conventions every record shares: accepted kinds, messages, error paths,
// the positional form and writing.
#include "spec/record_io.h"

#include <functional>

#include <gtest/gtest.h>

#include "spec/metadata.h"
#include "spec/policy_records.h"
#include "spec/secret_journey_records.h"
#include "spec/template_records.h"
#include "spec/test_support.h"

namespace qm::spec {
namespace {

using testing::json;
using testing::read_error;

// One read that must fail: a label for the report, the deferred read giving the error text, and
// the text it must equal.
struct ErrorCase {
  std::string what;
  std::function<std::string()> read;
  std::string expected;
};

// Wraps read_error<T> in a closure so reads of different record types fit in one list; the JSON
// text is captured by value because the case outlives this call.
template <class T>
std::function<std::string()> reading(std::string json_text) {
  return [json_text] { return read_error<T>(json_text); };
}

// Journey's keys in their declared order, as its unknown-field message lists them.
constexpr const char* kJourneyKeys =
    "one of `interval`, `timeout`, `selector`, `browser`, `desktop`, `secrets`, `script`, "
    "`evidence`";

// Together the cases fix the order of checks: keys are visited in sorted order, so a stray or bad
// key found first wins over a missing field, and of several missing fields the first declared is
// named. Paths join keys with dots and list positions as [i], and a failure at the top value has
// no path.
TEST(RecordReaderTest, MessagesAndPaths) {
  const std::vector<ErrorCase> cases = {
      {"key differing in case", reading<Metadata>(R"({"Name": "a", "owner": "t"})"),
       "Name: unknown field `Name`, expected one of `name`, `owner`, `description`, `labels`"},
      {"stray key sorts before a bad value", reading<Journey>(R"({"alpha": 1, "timeout": 5})"),
       std::string("alpha: unknown field `alpha`, expected ") + kJourneyKeys},
      {"bad value before missing key", reading<Journey>(R"({"timeout": 5})"),
       "timeout: invalid type: integer `5`, expected a string"},
      {"two missing keys: the first declared", reading<Journey>(R"({"interval": "1m"})"), "missing field `timeout`"},
      {"missing key at the top has no path", reading<Journey>("{}"), "missing field `interval`"},
      {"not a record", reading<Journey>(R"("x")"), R"(invalid type: string "x", expected struct Journey)"},
      {"u32 too large", reading<Viewport>(R"({"width": 4294967296, "height": 1})"),
       "width: invalid value: integer `4294967296`, expected u32"},
      {"u32 negative", reading<Viewport>(R"({"width": -1, "height": 1})"),
       "width: invalid value: integer `-1`, expected u32"},
      {"u32 from float", reading<Viewport>(R"({"width": 1.0, "height": 1})"),
       "width: invalid type: floating point `1.0`, expected u32"},
      {"u32 from string", reading<Viewport>(R"({"width": "800", "height": 1})"),
       R"(width: invalid type: string "800", expected u32)"},
      {"u32 from boolean", reading<Viewport>(R"({"width": true, "height": 1})"),
       "width: invalid type: boolean `true`, expected u32"},
      {"large float", reading<Viewport>(R"({"width": 1e20, "height": 1})"),
       "width: invalid type: floating point `1e20`, expected u32"},
      {"nested path", reading<Browser>(R"({"startUrl": "u", "viewport": {"width": 800.5}})"),
       "viewport.width: invalid type: floating point `800.5`, expected u32"},
      {"list element path", reading<Browser>(R"({"startUrl": "u", "allowHosts": ["a", 443]})"),
       "allowHosts[1]: invalid type: integer `443`, expected a string"},
      {"list of wrong kind", reading<Browser>(R"({"startUrl": "u", "allowHosts": "a"})"),
       R"(allowHosts: invalid type: string "a", expected a sequence)"},
      {"map key with a dot is not quoted", reading<Journey>(R"({"secrets": {"a.b": {}}})"),
       "secrets.a.b: missing field `secretRef`"},
      {"map of wrong kind", reading<Journey>(R"({"secrets": []})"), "secrets: invalid type: sequence, expected a map"},
      {"text map member", reading<Metadata>(R"({"labels": {"a": {}}})"),
       "labels.a: invalid type: map, expected a string"},
      {"flag from string", reading<Journey>(R"({"evidence": "yes"})"),
       R"(evidence: invalid type: string "yes", expected a boolean)"},
      {"string escapes", reading<Journey>(R"({"evidence": "a\"b\\c\n\t\r\u0000\u0001'"})"),
       R"(evidence: invalid type: string "a\"b\\c\n\t\r\0\u{1}'", expected a boolean)"},
      {"null value", reading<Desktop>(R"({"app": null})"), "app: invalid type: null, expected a string"},
      {"enum one-key table", reading<Param>(R"({"type": {"string": 1}})"),
       "type.string: invalid type: integer `1`, expected unit"},
      {"enum empty table", reading<Param>(R"({"type": {}})"),
       "type: invalid value: map, expected map with a single key"},
      {"enum table of two keys", reading<Param>(R"({"type": {"string": 1, "list": 2}})"),
       "type: invalid value: map, expected map with a single key"},
      {"enum table with unknown key", reading<Param>(R"({"type": {"float": 1}})"),
       "type: unknown variant `float`, expected one of `string`, `integer`, `number`, "
       "`boolean`, `duration`, `list`, `table`, `secret`"},
      {"enum from integer", reading<Param>(R"({"type": 5})"),
       "type: invalid type: integer `5`, expected string or map"},
      {"enum from array", reading<Param>(R"({"type": ["string"]})"),
       "type: invalid type: sequence, expected string or map"},
      {"positional too long", reading<Browser>(R"({"startUrl": "u", "viewport": [1, 2, 3]})"),
       "viewport: invalid length 3, expected fewer elements in array"},
      {"positional too short", reading<Browser>(R"({"startUrl": "u", "viewport": [1]})"),
       "viewport: invalid length 1, expected struct Viewport with 2 elements"},
      {"positional element path", reading<Browser>(R"({"startUrl": "u", "viewport": [1, -2]})"),
       "viewport[1]: invalid value: integer `-2`, expected u32"},
      {"one-field record", reading<Desktop>("[]"), "invalid length 0, expected struct Desktop with 1 element"},
      {"selector message at its field", reading<Secret>(R"({"grant": "all"})"), "grant: selector must be a table"},
      // The selector reader's own messages stand unchanged.
      {"selector field", reading<Secret>(R"({"grant": {"matchLabel": {}}})"),
       "grant: unknown selector field matchLabel"},
      {"selector label value", reading<Secret>(R"({"grant": {"matchLabels": {"a": 1}}})"),
       "grant: matchLabels.a must be a string"},
      {"selector of a list element",
       reading<RolloutPolicy>(R"({"appliesTo": {"agentKinds": []}, "stages": [{"name": "a", "selector": 1}]})"),
       "stages[0].selector: selector must be a table"},
      {"a list read whole", reading<std::vector<std::string>>(R"([1])"),
       "[0]: invalid type: integer `1`, expected a string"},
      {"a list read whole, wrong kind", reading<std::vector<std::string>>(R"("a")"),
       R"(invalid type: string "a", expected a sequence)"},
  };
  // The label names the case, since several share one record type and similar messages.
  for (const ErrorCase& c : cases) EXPECT_EQ(c.read(), c.expected) << c.what;
}

// The two parts of a ReadError must stay separable, while message() joins them.
TEST(RecordReaderTest, ErrorKeepsMessageAndPathApart) {
  try {
    (void)read_typed<Metadata>(json(R"({"name": "a", "owner": "t", "labels": {"x": 1}})"));
    FAIL();
  } catch (const ReadError& e) {
    EXPECT_EQ(e.reader_message(), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(e.path_text(), "labels.x");
    EXPECT_EQ(e.message(), "labels.x: invalid type: integer `1`, expected a string");
  }
  // A missing field at the top reports "." as its path.
  try {
    (void)read_typed<Metadata>(json(R"({"name": "a"})"));
    FAIL();
  } catch (const ReadError& e) {
    EXPECT_EQ(e.reader_message(), "missing field `owner`");
    // A path of "." leaves message() equal to the reader's message alone.
    EXPECT_EQ(e.path_text(), ".");
  }
}

// Both ends of u32 are accepted: 4294967295 and 0.
TEST(RecordReaderTest, AcceptedValues) {
  Viewport max = read_typed<Viewport>(json(R"({"width": 4294967295, "height": 0})"));
  EXPECT_EQ(max.width, 4294967295u);
  // Decimals take integers too.
  Guardrails g = read_typed<Guardrails>(json(R"({"minInSyncRatio": 1, "maxNotReporting": -2})"));
  EXPECT_EQ(g.min_in_sync_ratio, 1.0);
  EXPECT_EQ(g.max_not_reporting, -2.0);
  // An enumeration by name; the positional form reads like the table form.
  EXPECT_EQ(read_typed<Param>(json(R"({"type": "list"})")).type, ParamType::List);
  // The one-key table form with a null value (not expressible in TOML).
  EXPECT_EQ(read_typed<Param>(json(R"({"type": {"table": null}})")).type, ParamType::Table);
  // Null stands for an absent optional value.
  EXPECT_FALSE(read_typed<Browser>(json(R"({"startUrl": "u", "viewport": null})")).viewport);
  // An array fills the fields in declared order, here width then height.
  EXPECT_EQ(read_typed<Viewport>(json("[800, 600]")), (Viewport{800, 600}));
  // The third element is null, which leaves the optional viewport absent.
  EXPECT_EQ(read_typed<Browser>(json(R"(["https://x", ["a"], null])")), (Browser{"https://x", {"a"}, std::nullopt}));
}

// A full record round-trips: written back to the same JSON value and read again to an equal
// record.
TEST(MetadataTest, ReadAndWrite) {
  Metadata full =
      read_typed<Metadata>(json(R"({"name": "web", "owner": "team-a", "description": "d", "labels": {"b": "2"}})"));
  EXPECT_EQ(full, (Metadata{"web", "team-a", "d", {{"b", "2"}}}));
  EXPECT_EQ(serialize_metadata(full),
            json(R"({"name": "web", "owner": "team-a", "description": "d", "labels": {"b": "2"}})"));
  EXPECT_EQ(read_typed<Metadata>(serialize_metadata(full)), full);

  // A positional array may stop before its optional trailing fields, which then take their empty
  // values.
  Metadata bare = read_typed<Metadata>(json(R"(["web", "team-a"])"));
  EXPECT_EQ(bare, (Metadata{"web", "team-a", std::nullopt, {}}));
  // An absent description and empty labels are left out of the written value rather than written
  // as null or {}.
  EXPECT_EQ(serialize_metadata(bare), json(R"({"name": "web", "owner": "team-a"})"));

  // Failures of Metadata itself: missing fields in declared order, a stray key, arrays of one or
  // five elements, and a value that is not a record.
  const std::vector<std::pair<std::string, std::string>> errors = {
      {R"({"name": "a"})", "missing field `owner`"},
      {R"({})", "missing field `name`"},
      {R"({"name": 5, "owner": "t"})", "name: invalid type: integer `5`, expected a string"},
      {R"({"name": "a", "owner": "t", "x": 1})",
       "x: unknown field `x`, expected one of `name`, `owner`, `description`, `labels`"},
      {R"(["a"])", "invalid length 1, expected struct Metadata with 4 elements"},
      {R"(["a", "b", null, {}, 1])", "invalid length 5, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct Metadata"},
  };
  for (const auto& [text, message] : errors) EXPECT_EQ(read_error<Metadata>(text), message) << text;
}

// read_metadata reports through core::Error, and its message carries no key path, even for a
// failure nested under labels.
TEST(MetadataTest, ReadWithoutPath) {
  auto message = [](std::string_view text) -> std::string {
    try {
      (void)read_metadata(json(text));
    } catch (const core::Error& e) {
      return e.message();
    }
    // A marker for a read that did not throw, so a missing failure shows as a mismatch rather than
    // a crash.
    return "<read>";
  };
  EXPECT_EQ(message(R"({"name": "a", "owner": "t", "labels": {"x": 1}})"),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(message(R"({"name": 5, "owner": "t"})"), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(message(R"({"name": "a"})"), "missing field `owner`");
  EXPECT_EQ(message(R"("web")"), R"(invalid type: string "web", expected struct Metadata)");
  // The positional form also reads through read_metadata.
  EXPECT_EQ(read_metadata(json(R"(["a", "t"])")), (Metadata{"a", "t", std::nullopt, {}}));
}

}  // namespace
}  // namespace qm::spec
