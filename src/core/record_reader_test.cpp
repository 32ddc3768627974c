/*
 * Tests the record reader by declaring two records, Sample and Strict, each with a field table and
 * a read_into overload, and reading JSON into them through read_json_value or a JsonValueReader.
 * Sample ignores unknown keys, and Strict and Inner refuse them. The cases check the object and
 * the positional array forms, the defaults for absent fields, the exact text of each failure
 * message, how strings are quoted inside messages, and the path each failure carries. They also
 * check the message helpers struct_length_text, one_of, unknown_variant and unknown_field
 * directly.
 */
#include "core/record_reader.h"

#include <gtest/gtest.h>

namespace qm::core {

// A record with a field of every kind, declared as later code declares its
// own records.
enum class Colour { Red, Green };

// The initial values are the ones the tests expect for Defaulted fields that are absent, such as
// an empty tags list, flag false and colour Red.
struct Sample {
  std::uint32_t count = 0;
  std::string name;
  std::optional<std::int64_t> offset;
  std::vector<std::string> tags;
  bool flag = false;
  Colour colour = Colour::Red;
  bool operator==(const Sample&) const = default;
};

// Colour is read by read_unit_enum from a name table in enumerator order: "red" gives Red and
// "green" gives Green, and any other name fails with "unknown variant".
static void read_into(ValueReader& reader, Colour& out) {
  static constexpr std::array<std::string_view, 2> kNames = {"red", "green"};
  read_unit_enum(reader, kNames, out);
}

namespace {

// The order of this table is the element order of the array form, so [7, "x", -3, ...] fills
// count, name and offset in turn. A Required field that is absent gives "missing field", an
// Optional one may be null or absent, and a Defaulted one keeps the member's initial value.
constexpr std::array kSampleFields{
    field<&Sample::count>("count", Presence::Required),   field<&Sample::name>("name", Presence::Required),
    field<&Sample::offset>("offset", Presence::Optional), field<&Sample::tags>("tags", Presence::Defaulted),
    field<&Sample::flag>("flag", Presence::Defaulted),    field<&Sample::colour>("colour", Presence::Defaulted),
};

}  // namespace

// Sample passes no UnknownFields argument, and the first test shows unknown keys such as "other"
// are then skipped along with their nested content.
void read_into(ValueReader& reader, Sample& out) { read_record(reader, "Sample", kSampleFields, out); }

// A record read as the spec's documents read theirs: unknown keys refused,
// decimals, maps, named enumerations and nested records.
enum class Shape { Round, Square };

struct Inner {
  bool on = false;
  bool operator==(const Inner&) const = default;
};

struct Strict {
  double ratio = 0;
  std::map<std::string, std::string> labels;
  std::vector<Inner> items;
  Shape shape = Shape::Round;
  bool operator==(const Strict&) const = default;
};

// Shape has no read_into of its own; it is read through this names table, whose order matches the
// enumerators, so "square" gives Square.
template <>
struct EnumNames<Shape> {
  static constexpr std::array<std::string_view, 2> names = {"round", "square"};
};

namespace {

// Inner's one Required field makes [] fail with "expected struct Inner with 1 element".
constexpr std::array kInnerFields{field<&Inner::on>("on", Presence::Required)};
// Every field is Defaulted, so {} reads as a Strict holding its initial values.
constexpr std::array kStrictFields{
    field<&Strict::ratio>("ratio", Presence::Defaulted),
    field<&Strict::labels>("labels", Presence::Defaulted),
    field<&Strict::items>("items", Presence::Defaulted),
    field<&Strict::shape>("shape", Presence::Defaulted),
};

}  // namespace

// Refuse turns any key not in the table into "unknown field", listing the known names.
void read_into(ValueReader& reader, Inner& out) {
  read_record(reader, "Inner", kInnerFields, out, UnknownFields::Refuse);
}
void read_into(ValueReader& reader, Strict& out) {
  read_record(reader, "Strict", kStrictFields, out, UnknownFields::Refuse);
}

namespace {

// Returns the RecordError message, or "no error" when the read succeeds, so that an input which
// wrongly parses shows up as a mismatch against the expected message.
std::string read_error(const char* json) {
  try {
    read_json_value<Sample>(Json::parse(json));
  } catch (const RecordError& error) {
    return error.message();
  }
  return "no error";
}

TEST(RecordReader, ReadsObjectAndArrayForms) {
  Sample expected{7, "x", -3, {"a", "b"}, true, Colour::Green};
  EXPECT_EQ(read_json_value<Sample>(Json::parse(
                R"({"count": 7, "name": "x", "offset": -3, "tags": ["a", "b"], "flag": true,
                    "colour": "green", "other": [1, {"deep": null}]})")),
            expected);
  // The array form is positional, following kSampleFields, and must give the same record as the
  // object form.
  EXPECT_EQ(read_json_value<Sample>(Json::parse(R"([7, "x", -3, ["a", "b"], true, "green"])")), expected);
  // Only the two Required fields are given; the rest keep the initial values of Sample.
  EXPECT_EQ(read_json_value<Sample>(Json::parse(R"({"count": 7, "name": "x"})")),
            (Sample{7, "x", std::nullopt, {}, false, Colour::Red}));
  // An array of three elements, the last a null offset, is accepted, while [7, "x"] with two
  // elements fails in the Messages test.
  EXPECT_EQ(read_json_value<Sample>(Json::parse(R"([7, "x", null])")),
            (Sample{7, "x", std::nullopt, {}, false, Colour::Red}));
  // The map form of an enumeration is a single key whose value is null.
  EXPECT_EQ(read_json_value<Sample>(Json::parse(R"({"count": 7, "name": "x", "colour": {"green": null}})")).colour,
            Colour::Green);
}

TEST(RecordReader, Messages) {
  // Each pair is an input and the exact message expected. They cover missing fields, array
  // lengths, the wrong top-level type, integer range and type for u32 and i64, strings, sequences,
  // booleans and enumeration variants.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name": "x"})", "missing field `count`"},
      {R"({})", "missing field `count`"},
      {R"([7, "x"])", "invalid length 2, expected struct Sample with 6 elements"},
      {R"([])", "invalid length 0, expected struct Sample with 6 elements"},
      {R"([7, "x", 1, [], true, "red", 0])", "invalid length 7, expected fewer elements in array"},
      {R"(5)", "invalid type: integer `5`, expected struct Sample"},
      {R"("s")", "invalid type: string \"s\", expected struct Sample"},
      {R"(null)", "invalid type: null, expected struct Sample"},
      {R"(true)", "invalid type: boolean `true`, expected struct Sample"},
      {R"(1.5)", "invalid type: floating point `1.5`, expected struct Sample"},
      {R"({"count": "7", "name": "x"})", "invalid type: string \"7\", expected u32"},
      {R"({"count": -1, "name": "x"})", "invalid value: integer `-1`, expected u32"},
      {R"({"count": 4294967296, "name": "x"})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"count": 1.0, "name": "x"})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"count": 1e20, "name": "x"})", "invalid type: floating point `1e20`, expected u32"},
      {R"({"count": 1, "name": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"count": 1, "name": null})", "invalid type: null, expected a string"},
      {R"({"count": 1, "name": [1]})", "invalid type: sequence, expected a string"},
      {R"({"count": 1, "name": {}})", "invalid type: map, expected a string"},
      {R"({"count": 1, "name": "x", "offset": 9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"count": 1, "name": "x", "tags": null})", "invalid type: null, expected a sequence"},
      {R"({"count": 1, "name": "x", "tags": [1]})", "invalid type: integer `1`, expected a string"},
      {R"({"count": 1, "name": "x", "flag": "true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"count": 1, "name": "x", "colour": "Red"})", "unknown variant `Red`, expected `red` or `green`"},
      {R"({"count": 1, "name": "x", "colour": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"count": 1, "name": "x", "colour": {}})", "invalid value: map, expected map with a single key"},
      {R"({"count": 1, "name": "x", "colour": {"red": null, "green": null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"count": 1, "name": "x", "colour": {"red": 5}})", "invalid type: integer `5`, expected unit"},
      {R"({"count": 1, "name": "x", "colour": {"blue": null}})", "unknown variant `blue`, expected `red` or `green`"},
  };
  for (const auto& [json, message] : cases) {
    // Streaming the json into the expectation names the failing input in the test output.
    EXPECT_EQ(read_error(json), message) << json;
  }
}

TEST(RecordReader, StringsAreQuotedWithEscapes) {
  // The cases check how a string is quoted and escaped when it appears in a message.
  const std::pair<Json, const char*> cases[] = {
      {Json("a\"b\\c"), R"(invalid type: string "a\"b\\c", expected struct Sample)"},
      {Json(std::string("t\tn\nr\rz\0", 8)), R"(invalid type: string "t\tn\nr\rz\0", expected struct Sample)"},
      {Json("\x01\x7f"), R"(invalid type: string "\u{1}\u{7f}", expected struct Sample)"},
      {Json("caf\xc3\xa9 \xc2\xa0"), "invalid type: string \"caf\xc3\xa9 \\u{a0}\", expected struct Sample"},
      {Json("e\xcc\x81"), R"(invalid type: string "e\u{301}", expected struct Sample)"},
      {Json("it's"), R"(invalid type: string "it's", expected struct Sample)"},
  };
  for (const auto& [value, message] : cases) {
    try {
      read_json_value<Sample>(value);
      // This is reached only when no error is thrown, which counts as a failure.
      ADD_FAILURE() << message;
    } catch (const RecordError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
}

TEST(RecordReader, RefusedFieldsDecimalsMapsAndEnumerations) {
  // The integer 2 is accepted for the f64 ratio, and the items show that an Inner may come as an
  // object or as a positional array.
  EXPECT_EQ(read_json_value<Strict>(Json::parse(
                R"({"ratio": 2, "labels": {"a": "1"}, "items": [{"on": true}, [false]], "shape": "square"})")),
            (Strict{2.0, {{"a", "1"}}, {{true}, {false}}, Shape::Square}));
  // Here the shape uses the single-key map form, and the omitted shape keeps Round.
  EXPECT_EQ(read_json_value<Strict>(Json::parse(R"([0.5, {}, [], {"round": null}])")), (Strict{0.5, {}, {}}));
}

// Every failure names where in the value it lies.
TEST(RecordReader, FailuresCarryTheirPath) {
  // The path is "." for the value itself. Keys are joined with dots and array indexes are written
  // in brackets, so a key that itself contains a dot, such as "a.b", gives "labels.a.b".
  struct Case {
    const char* json;
    const char* message;
    const char* path;
  };
  const Case cases[] = {
      {R"("x")", "invalid type: string \"x\", expected struct Strict", "."},
      {R"({"items": [], "colour": 1})", "unknown field `colour`, expected one of `ratio`, `labels`, `items`, `shape`",
       "colour"},
      {R"({"ratio": "1"})", "invalid type: string \"1\", expected f64", "ratio"},
      {R"({"labels": {"a.b": 1}})", "invalid type: integer `1`, expected a string", "labels.a.b"},
      {R"({"labels": []})", "invalid type: sequence, expected a map", "labels"},
      {R"({"items": [{"on": true}, {}]})", "missing field `on`", "items[1]"},
      {R"({"items": [{"on": true, "off": 1}]})", "unknown field `off`, expected `on`", "items[0].off"},
      {R"({"items": [[true, 1]]})", "invalid length 2, expected fewer elements in array", "items[0]"},
      {R"({"items": [[]]})", "invalid length 0, expected struct Inner with 1 element", "items[0]"},
      {R"({"items": [[1]]})", "invalid type: integer `1`, expected a boolean", "items[0][0]"},
      {R"({"shape": "oval"})", "unknown variant `oval`, expected `round` or `square`", "shape"},
      {R"({"shape": {"round": 1}})", "invalid type: integer `1`, expected unit", "shape.round"},
      {R"([1, {}, [], "round", 5])", "invalid length 5, expected fewer elements in array", "."},
  };
  for (const Case& c : cases) {
    Json value = Json::parse(c.json);
    // Calling read_into on a JsonValueReader, rather than read_json_value, lets the test catch
    // UnplacedError, whose message and path are separate members.
    JsonValueReader reader(value);
    Strict out;
    try {
      read_into(reader, out);
      ADD_FAILURE() << c.json;
    } catch (const UnplacedError& error) {
      EXPECT_EQ(error.message, c.message) << c.json;
      EXPECT_EQ(error.path, c.path) << c.json;
    }
  }
}

TEST(RecordReader, StringsMayKeepTheirMarks) {
  Json value = Json::parse(R"({"ratio": "e\u0301\u0001"})");
  JsonValueReader reader(value, reader_messages::StringQuoting::KeepingMarks);
  Strict out;
  try {
    read_into(reader, out);
    ADD_FAILURE();
  } catch (const UnplacedError& error) {
    EXPECT_EQ(error.message, "invalid type: string \"e\xcc\x81\\u{1}\", expected f64");
  }
}

TEST(RecordReader, LengthTextNamesOneElement) {
  // The count 1 takes "element", and other counts take "elements".
  EXPECT_EQ(struct_length_text("Raw", 1), "struct Raw with 1 element");
  EXPECT_EQ(struct_length_text("Diagnostic", 11), "struct Diagnostic with 11 elements");
}

TEST(RecordReader, OneOfLists) {
  const std::array<std::string_view, 1> one = {"a"};
  const std::array<std::string_view, 3> three = {"a", "b", "c"};
  // A single name is written without "one of", and an empty list gives the "there are no variants"
  // or "there are no fields" wording.
  EXPECT_EQ(reader_messages::one_of(one), "`a`");
  EXPECT_EQ(reader_messages::one_of(three), "one of `a`, `b`, `c`");
  EXPECT_EQ(reader_messages::unknown_variant("x", {}), "unknown variant `x`, there are no variants");
  EXPECT_EQ(reader_messages::unknown_field("x", {}), "unknown field `x`, there are no fields");
  EXPECT_EQ(reader_messages::unknown_field("x", three), "unknown field `x`, expected one of `a`, `b`, `c`");
}

}  // namespace
}  // namespace qm::core
