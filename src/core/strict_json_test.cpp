/*
 * Tests the strict JSON reader, both reading whole documents into records and reading plain Json
 * values, including its exact error text. Pair and Measures each get a field table and a read_into
 * overload that hands the table to read_record under a record name. read_json_text is then used on
 * both the object form and the array form. read_error turns a thrown RecordError into its message,
 * so each failing case is one string compare with a line and column. The last two tests check that
 * read_any_into, which reuses a held Json, matches parse_json's value or error for the same text.
 */
#include "core/strict_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace qm::core {

// A record with two required fields and two defaulted ones. When c and extra are absent they keep
// their initial values, std::nullopt and a null Json, as the first test expects.
struct Pair {
  std::uint32_t a = 0;
  std::string b;
  std::optional<bool> c;
  Json extra;
  bool operator==(const Pair&) const = default;
};

namespace {
// The order of this table is the order of the array form. "[3, \"x\", false, {...}]" fills a, b, c
// and extra in turn, and "[1]" is reported as short of "4 elements", one for each entry here.
constexpr std::array kPairFields{
    field<&Pair::a>("a", Presence::Required),
    field<&Pair::b>("b", Presence::Required),
    field<&Pair::c>("c", Presence::Defaulted),
    field<&Pair::extra>("extra", Presence::Defaulted),
};
}  // namespace

// "Pair" is the name that messages print as "struct Pair".
void read_into(ValueReader& reader, Pair& out) { read_record(reader, "Pair", kPairFields, out); }

// Covers a double field that also takes integers, and a map field that may be left out.
struct Measures {
  double ratio = 0;
  std::map<std::string, std::uint32_t> counts;
  bool operator==(const Measures&) const = default;
};

namespace {
constexpr std::array kMeasuresFields{
    field<&Measures::ratio>("ratio", Presence::Required),
    field<&Measures::counts>("counts", Presence::Defaulted),
};
}  // namespace

void read_into(ValueReader& reader, Measures& out) { read_record(reader, "Measures", kMeasuresFields, out); }

namespace {

// Only RecordError is caught, and any other exception leaves the test. A read that succeeds yields
// "no error", so success and failure compare the same way.
std::string read_error(const std::string& text) {
  try {
    read_json_text<Pair>(text);
  } catch (const RecordError& error) {
    return error.message();
  }
  return "no error";
}

// Fields may come in any order, and an unknown member such as "z" is passed over whatever it
// nests.
TEST(StrictJson, ReadsRecords) {
  EXPECT_EQ(read_json_text<Pair>(" {\"b\": \"x\", \"z\": [1, {\"q\": [true, null, -1.5e3, \"\\u00e9\"]}], \"a\": 3}\n"),
            (Pair{3, "x", std::nullopt, nullptr}));
  EXPECT_EQ(read_json_text<Pair>("[3, \"x\", false, {\"k\": [1]}]"),
            (Pair{3, "x", false, Json::parse(R"({"k": [1]})")}));
  // The surrogate-pair escape is joined into the UTF-8 bytes of a single code point.
  EXPECT_EQ(read_json_text<Pair>("{\"a\": 3, \"b\": \"\\ud83d\\ude00\", \"c\": null}").b, "\xf0\x9f\x98\x80");
  // Skipped values are checked for syntax only.
  EXPECT_EQ(read_json_text<Pair>("{\"a\": 3, \"b\": \"x\", \"z\": \"\xff\\udc00\"}").a, 3u);
}

TEST(StrictJson, DecimalsAndMaps) {
  // A key met twice keeps its last value ("b": 5), and the std::map orders the keys.
  EXPECT_EQ(read_json_text<Measures>(R"({"ratio": 3, "counts": {"b": 2, "a": 1, "b": 5}})"),
            (Measures{3.0, {{"a", 1}, {"b", 5}}}));
  // "ratio" takes integers too, so 3 becomes 3.0.
  EXPECT_EQ(read_json_text<Measures>(R"({"ratio": -2.5e-1})").ratio, -0.25);
  // Positions point at the last character of the value at fault. In {"ratio": "1"} the string
  // occupies columns 11 to 13, so column 13 is reported.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"ratio": "1"})", "invalid type: string \"1\", expected f64 at line 1 column 13"},
      {R"({"ratio": 1, "counts": []})", "invalid type: sequence, expected a map at line 1 column 25"},
      {R"({"ratio": 1, "counts": {"a": -1}})", "invalid value: integer `-1`, expected u32 at line 1 column 31"},
  };
  for (const auto& [text, message] : cases) {
    try {
      read_json_text<Measures>(text);
      // Reached only if the read did not throw, which is a failure for every case here.
      ADD_FAILURE() << text;
    } catch (const RecordError& error) {
      EXPECT_EQ(error.message(), message) << text;
    }
  }
}

TEST(StrictJson, MessagesAndPositions) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"a": 1, "b": "x"} x)", "trailing characters at line 1 column 20"},
      {R"({"a": 1, "b": "x"}{})", "trailing characters at line 1 column 19"},
      {R"({"a": 1, "a": 2, "b": "x"})", "duplicate field `a` at line 1 column 12"},
      {R"({"b": "x"})", "missing field `a` at line 1 column 10"},
      {"{\n  \"b\": \"x\"\n}", "missing field `a` at line 3 column 1"},
      {R"({"a": "1", "b": "x"})", "invalid type: string \"1\", expected u32 at line 1 column 9"},
      {R"({"a": -1, "b": "x"})", "invalid value: integer `-1`, expected u32 at line 1 column 8"},
      {R"({"a": 1.5, "b": "x"})", "invalid type: floating point `1.5`, expected u32 at line 1 column 9"},
      {R"({"a": {}, "b": "x"})", "invalid type: map, expected u32 at line 1 column 6"},
      {R"({"a": null, "b": "x"})", "invalid type: null, expected u32 at line 1 column 10"},
      {R"(7)", "invalid type: integer `7`, expected struct Pair at line 1 column 1"},
      {R"("p")", "invalid type: string \"p\", expected struct Pair at line 1 column 3"},
      {R"([1])", "invalid length 1, expected struct Pair with 4 elements at line 1 column 3"},
      {R"([1, "x", true, 4, 5])", "trailing characters at line 1 column 19"},
      {R"([1, "x", true, 4,])", "trailing comma at line 1 column 18"},
      {R"([1, "x",])", "trailing comma at line 1 column 9"},
      {"{\n  \"a\": 1,\n  \"b\": 2\n}", "invalid type: integer `2`, expected a string at line 3 column 8"},
      {R"({"a": 1 "b": "x"})", "expected `,` or `}` at line 1 column 9"},
      {R"({"a": 1, "b": "x")", "EOF while parsing an object at line 1 column 17"},
      {R"({"a": 1, "b": "x",})", "trailing comma at line 1 column 19"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({1: 2})", "key must be a string at line 1 column 2"},
      {R"({"a": 1, "b": "x", "z": [1, {"q": tru}]})", "expected ident at line 1 column 38"},
      {R"({"a": 1, "b": "x", "z": [1 2]})", "expected `,` or `]` at line 1 column 28"},
      {R"({"a": 1, "b": "x", "z": {"q": 1,}})", "key must be a string at line 1 column 33"},
      {R"({"a": 1, "b": "x", "z": [1,]})", "expected value at line 1 column 28"},
      {R"({"a": 1, "b": "x", "z": [)", "EOF while parsing a list at line 1 column 25"},
      {R"({"a": 1, "b": "x", "z": -)", "invalid number at line 1 column 25"},
      {"{\"a\": 1, \"b\": \"\xff\"}", "invalid unicode code point at line 1 column 17"},
      {"{\"a\": 1, \"b\": \"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"({"a": 1, "b": "\x"})", "invalid escape at line 1 column 17"},
      {R"({"a": 1, "b": "\ud800x"})", "unexpected end of hex escape at line 1 column 22"},
      {R"({"a": 1, "b": "\udc00"})", "lone leading surrogate in hex escape at line 1 column 21"},
      {R"({"a": 1, "b": "\u12)", "EOF while parsing a string at line 1 column 19"},
      {R"({"a": 1, "b": "x)", "EOF while parsing a string at line 1 column 16"},
      {R"({"a": 01})", "invalid number at line 1 column 8"},
      {R"({"a": 1.})", "invalid number at line 1 column 9"},
      {R"({"a": 1.)", "EOF while parsing a value at line 1 column 8"},
      {R"({"a": 1e+})", "invalid number at line 1 column 10"},
      {R"({"a": 1e400, "b": "x"})", "number out of range at line 1 column 11"},
      {R"({"a": 1, "b": "x", "c": "yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 29"},
      {R"({"a": 1, "b": "x", "c": nul})", "expected ident at line 1 column 28"},
      {R"({"a": 1, "b": "x", "extra": [1, 2)", "EOF while parsing a list at line 1 column 33"},
  };
  // The text is streamed after each failure so the failing case can be told apart.
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(read_error(text), message) << text;
  }
}

// The nesting limit counts brackets inside values that are skipped as well as those that are kept.
// The error lands on the first bracket over the limit.
TEST(StrictJson, NestingLimitCountsEveryOpenBracket) {
  // The prefix of this text is 28 characters long, so with 128 brackets the last '[' sits at
  // column 28 + 128 = 156.
  auto with_extra = [](std::size_t depth) {
    return "{\"a\": 1, \"b\": \"x\", \"extra\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // The prefix {"z": is 6 characters, so the 128th '[' sits at column 134.
  auto with_unknown = [](std::size_t depth) {
    return "{\"z\": " + std::string(depth, '[') + std::string(depth, ']') + ", \"a\": 1, \"b\": \"x\"}";
  };
  // The record's own brace is the first level.
  EXPECT_EQ(read_error(with_extra(127)), "no error");
  EXPECT_EQ(read_error(with_extra(128)), "recursion limit exceeded at line 1 column 156");
  EXPECT_EQ(read_error(with_unknown(127)), "no error");
  EXPECT_EQ(read_error(with_unknown(128)), "recursion limit exceeded at line 1 column 134");
  // With no closing brackets at all, reading still stops at column 134, the first bracket over the
  // limit, without scanning the rest.
  EXPECT_EQ(read_error("{\"z\": " + std::string(100000, '[')), "recursion limit exceeded at line 1 column 134");
}

// The compact output lists "a" before "b" although "b" was read first.
TEST(StrictJson, ReadsWholeValues) {
  StrictJsonReader reader("{\"b\": [1, -2, 2.5, \"s\", null, true], \"a\": {}} ");
  Json value = reader.read_any();
  reader.finish();
  EXPECT_EQ(to_compact_json(value), R"({"a":{},"b":[1,-2,2.5,"s",null,true]})");
}

// Values read one after the other into one Json come out as read_any reads
// each alone, whatever the value held before: same members, fewer, more,
// names met twice, other kinds at any depth.
TEST(StrictJson, ReadingIntoAHeldValueGivesTheValueRead) {
  // The texts reuse names, drop and add members, change kinds at depth, and reach the u64 maximum.
  // The 1e400 text must fail, and the 1.0e-400 text is judged by parse_json.
  const std::vector<std::string> texts = {
      R"({"id": "a-1", "labels": {"env": "prod"}, "desired": {"revision": 12}, "tags": ["x", "y"]})",
      R"({"id": "a-2", "labels": {"env": "staging", "team": "db"}, "desired": {"revision": 13}, "tags": ["z"]})",
      R"({"id": "a-3", "labels": {}, "tags": []})",
      R"({"tags": ["a", ["b", {"c": null}]], "id": 7, "desired": "none"})",
      R"({"id": "dup", "id": {"nested": true}, "labels": {"env": "a", "env": "b"}})",
      R"({"id": {"nested": false}, "id": "dup"})",
      R"(["an array", {"id": 1}, -2, 2.5, 18446744073709551615, 1e400])",
      R"(["an array", {"id": 1}, -2, 2.5, 18446744073709551615, 1.0e-400])",
      R"("caf\u00e9 \ud83d\ude00 \n\t")",
      R"({"": 0, "ключ": "значение", "pending_approval_long_name": true})",
      "null",
      R"({"id": "a-1", "labels": {"env": "prod"}})",
  };
  // held is kept across iterations, so each read starts from whatever the previous text left.
  Json held;
  for (const std::string& text : texts) {
    // nullopt here means the text is expected to be rejected.
    std::optional<Json> expected = parse_json(text);
    StrictJsonReader reader(text);
    try {
      reader.read_any_into(held);
      reader.finish();
      ASSERT_TRUE(expected) << text;
      EXPECT_EQ(held, *expected) << text;
      EXPECT_EQ(to_compact_json(held), to_compact_json(*expected)) << text;
    } catch (const Error& error) {
      EXPECT_FALSE(expected) << text;
      try {
        parse_json_or_throw(text);
      } catch (const Error& alone) {
        EXPECT_EQ(error.chain(), alone.chain()) << text;
      }
    }
  }
}

// A failure is the reader's, at the same place, whatever the value held.
TEST(StrictJson, ReadingIntoAHeldValueFailsAsReadingAlone) {
  // Every text is malformed: a mismatched bracket, a bad escape, a missing value, a truncated
  // UTF-8 byte, and unclosed nesting.
  const std::vector<std::string> texts = {
      R"({"a": [1, 2}])",    R"({"a": "\x"})",
      R"({"a": 1, "a": })",  R"([{"a": "caf)" + std::string("\xC3", 1) + R"("}])",
      std::string(200, '['),
  };
  for (const std::string& text : texts) {
    // The held value is reset each time, so every text is tried against the same non-empty object.
    Json value = Json{{"a", {1, 2}}};
    StrictJsonReader reader(text);
    std::string message;
    try {
      reader.read_any_into(value);
      reader.finish();
    } catch (const Error& error) {
      message = error.chain();
    }
    try {
      parse_json_or_throw(text);
      // The text must also fail on its own, or the comparison means nothing.
      ADD_FAILURE() << text;
    } catch (const Error& error) {
      EXPECT_EQ(message, error.chain()) << text;
    }
  }
}

}  // namespace
}  // namespace qm::core
