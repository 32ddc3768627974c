/*
 * Tests the JSON helpers: member lookup and the int64 view, string escaping with the
 * word-at-a-time stop scan beneath it, the two writer forms and their one-time allocation, the
 * bounded parser and its messages, and canonical ordering. Expected texts are written out in full,
 * so any change in an escape, a number form or the indentation shows up as a string mismatch. Some
 * inputs are built with nlohmann's Json::parse and others with parse_json; only parse_json goes
 * through the strict reader.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include "core/error.h"

#include <cmath>
#include <limits>

namespace qm::core {
namespace {

TEST(JsonMembers, LookupAndIntegers) {
  // These are the int64 bounds from both sides: the largest signed value reads back and the most
  // negative one does too. One more than the largest is beyond int64 and gives no value.
  Json value = Json::parse(R"({"big":9223372036854775807,"bigger":9223372036854775808,"neg":-9223372036854775808,
                               "float":2.0,"text":"7","null":null})");
  EXPECT_EQ(as_int64(value["big"]), INT64_MAX);
  EXPECT_EQ(as_int64(value["bigger"]), std::nullopt);
  EXPECT_EQ(as_int64(value["neg"]), INT64_MIN);
  EXPECT_EQ(as_int64(value["float"]), std::nullopt);
  EXPECT_EQ(as_int64(value["text"]), std::nullopt);

  // find_member returns a pointer into the document itself, so it equals the address of that same
  // member; a null member is found, a missing one is not.
  EXPECT_EQ(find_member(value, "text"), &value["text"]);
  EXPECT_EQ(find_member(value, "null"), &value["null"]);
  EXPECT_EQ(find_member(value, "missing"), nullptr);
  // Non-objects give nullptr even when the key could name an array index or equals the string's
  // own content.
  EXPECT_EQ(find_member(Json::array({1}), "0"), nullptr);
  EXPECT_EQ(find_member(Json("text"), "text"), nullptr);
  ASSERT_NE(find_string_member(value, "text"), nullptr);
  EXPECT_EQ(*find_string_member(value, "text"), "7");
  EXPECT_EQ(find_string_member(value, "big"), nullptr);
  EXPECT_EQ(find_string_member(value, "missing"), nullptr);
}

TEST(AppendJsonString, Escapes) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f/", "\"\x7f/\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_string(out, c.input);
    EXPECT_EQ(out, c.output);
  }
}

// Every byte that needs an escape, at every offset of a long text: the
// scan that skips clean runs several bytes at a time must find each one.
TEST(AppendJsonString, FindsEscapesAtEveryOffset) {
  const std::pair<char, std::string> specials[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"}};
  for (const auto& [special, escaped] : specials) {
    // Twenty bytes span two full eight-byte words and a four-byte tail, so the offsets reach every
    // lane of the word scan and also the byte-by-byte tail.
    for (std::size_t offset = 0; offset < 20; ++offset) {
      std::string text(20, 'a');
      // Fixed bytes at positions 5 to 7 put DEL and two non-ASCII bytes near many offsets, bytes
      // the scan must pass over; the special byte replaces one of them when the offset lands
      // there.
      text[5] = '\x7f';
      text[6] = '\xc3';
      text[7] = '\xa9';
      text[offset] = special;
      std::string expected = "\"" + text.substr(0, offset) + escaped + text.substr(offset + 1) + "\"";
      std::string out;
      append_json_string(out, text);
      EXPECT_EQ(out, expected) << offset;
    }
  }
}

// The scan gives the first stopping byte exactly, whichever byte of an
// eight-byte word it is, though bytes after it in the same word stop too or
// lie next to a stopping one (a space after a control character, "!" after a
// quotation mark, "]" after a backslash); bytes near the stopping ones never
// stop it.
TEST(FindJsonStringStop, TheFirstStoppingByteAtEveryOffset) {
  const std::string near_misses = std::string("\x20\x21\x5b\x5d\x7f\x80\xa0\xff\xe2\xc3\x23", 11);
  const char stops[] = {'"', '\\', '\0', '\x01', '\n', '\x1f'};
  // 17 bytes are two words and a one-byte tail, so the word path finds the stop at offsets 0 to 15
  // and the byte path finds it at 16.
  constexpr std::size_t kSize = 17;
  for (char stop : stops) {
    for (std::size_t offset = 0; offset <= kSize; ++offset) {  // kSize: none
      std::string text;
      // The near-miss bytes are rotated by the offset, so each of them lands in different lanes
      // from case to case.
      for (std::size_t i = 0; i < kSize; ++i) text += near_misses[(i + offset) % near_misses.size()];
      if (offset < kSize) {
        text[offset] = stop;
        // Putting another stopping byte at every third position after the stop adds later flags to
        // the same word, which the lowest-flag rule must ignore.
        for (std::size_t after = offset + 1; after < kSize; after += 3) text[after] = stops[after % std::size(stops)];
      }
      const std::string context = ::testing::PrintToString(text);
      EXPECT_EQ(find_json_string_stop(text.data(), 0, kSize), offset) << context;
      // From any start up to the stop, and within a shorter size.
      for (std::size_t start = 0; start <= offset && start < kSize; ++start) {
        EXPECT_EQ(find_json_string_stop(text.data(), start, kSize), offset) << start << " " << context;
      }
      // When size equals the offset, the stopping byte lies just outside the range, so the scan
      // must report size and stop there.
      EXPECT_EQ(find_json_string_stop(text.data(), 0, offset), offset) << context;
    }
  }
}

TEST(Writer, PrettyAndCompactForms) {
  // Members print in name order even though "b" was written first, and empty containers stay "{}"
  // and "[]" inside a pretty array.
  Json value = Json::parse(R"({"b": [1, -2, 1.5, true, null, {}, []], "a": {"x": "y"}})");
  EXPECT_EQ(to_pretty_json(value),
            "{\n"
            "  \"a\": {\n"
            "    \"x\": \"y\"\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    -2,\n"
            "    1.5,\n"
            "    true,\n"
            "    null,\n"
            "    {},\n"
            "    []\n"
            "  ]\n"
            "}");
  EXPECT_EQ(to_compact_json(value), R"({"a":{"x":"y"},"b":[1,-2,1.5,true,null,{},[]]})");
  // Top-level empty values and scalars print on one line with no final line feed.
  EXPECT_EQ(to_pretty_json(Json::object()), "{}");
  EXPECT_EQ(to_pretty_json(Json::array()), "[]");
  EXPECT_EQ(to_pretty_json(Json("a\tb")), "\"a\\tb\"");
  // The integer extremes keep their kind and print in full, never through a float.
  EXPECT_EQ(to_compact_json(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(to_compact_json(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
}

// A long list reply whose later records are longer than its first ones
// (their numbers have more digits): the text is allocated once, never grown
// by doubling at its end.
TEST(Writer, LargeOutputIsAllocatedOnce) {
  Json items = Json::array();
  for (int i = 0; i < 20000; ++i) {
    // Ids, host names and revisions grow with i, so later records are longer than early ones and
    // the estimate must sample across the whole list.
    items.push_back({{"id", "agent-" + std::to_string(i * 1009)},
                     {"hostname", "host-" + std::to_string(i * 7919) + ".example.internal"},
                     {"note", "line\nbreak \"quoted\""},
                     {"revision", i * 104729},
                     {"labels", {{"env", "prod"}, {"n", std::to_string(i)}}}});
  }
  const Json document = {{"items", std::move(items)}, {"next_cursor", nullptr}};
  for (const std::string& text : {to_pretty_json(document), to_compact_json(document)}) {
    EXPECT_GT(text.size(), 1000000u);
    // Capacity must stay below 1.5 times the size; a string that outgrew its reservation and
    // doubled would usually go past that bound.
    EXPECT_LT(text.capacity(), text.size() / 2 * 3) << "grown while written";
  }
}

TEST(Writer, AppendsToExistingText) {
  std::string out = "x=";
  append_json(out, Json::parse("[1]"), false);
  EXPECT_EQ(out, "x=[1]");
}

TEST(ParseJson, NumbersKeepTheirKindAndPrintAgain) {
  struct Case {
    const char* text;
    Json::value_t kind;
    const char* printed;
  };
  // Numbers beyond 64-bit integers become doubles: one past the largest unsigned value and one
  // below the most negative signed value both print in exponent form. "-0" reads as a float
  // negative zero, and "1e-400" underflows to 0.0.
  const Case cases[] = {
      {"100000000000000000000", Json::value_t::number_float, "1e+20"},
      {"1.50", Json::value_t::number_float, "1.5"},
      {"18446744073709551615", Json::value_t::number_unsigned, "18446744073709551615"},
      {"18446744073709551616", Json::value_t::number_float, "1.8446744073709552e+19"},
      {"-9223372036854775808", Json::value_t::number_integer, "-9223372036854775808"},
      {"-9223372036854775809", Json::value_t::number_float, "-9.223372036854776e+18"},
      {"-0", Json::value_t::number_float, "-0.0"},
      {"-1", Json::value_t::number_integer, "-1"},
      {"1e2", Json::value_t::number_float, "100.0"},
      {"1E-7", Json::value_t::number_float, "1e-7"},
      {"1e-400", Json::value_t::number_float, "0.0"},
      {"0.0e99999999999", Json::value_t::number_float, "0.0"},
  };
  for (const Case& c : cases) {
    std::optional<Json> value = parse_json(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(value->type(), c.kind) << c.text;
    EXPECT_EQ(to_compact_json(*value), c.printed) << c.text;
  }
}

TEST(ParseJson, RejectsWhatIsNotOneDocument) {
  const std::string cases[] = {
      "",         "   ",          "{} {}",       "[1,]",     "{\"a\":1,}", "01",        "1.",    "nul",
      "\"\xff\"", "\"\xc0\x80\"", "\"\\ud800\"", "\"a\nb\"", "1e400",      "{\"a\" 1}", "[1 2]",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(parse_json(text)) << text;
  }
  // White space around a single document is accepted, including a tab and a carriage return at the
  // end.
  EXPECT_TRUE(parse_json(" {\"a\": [1]} \n\t\r"));
}

TEST(ParseJson, DuplicateKeysKeepTheLastValue) {
  // A repeated key is not an error; its last value replaces the earlier one.
  EXPECT_EQ(parse_json(R"({"a": 1, "a": 2})"), Json::parse(R"({"a": 2})"));
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJson, NestingLimit) {
  // Depth 128 is the limit itself and still parses. One level more fails, and so does a long run
  // of "[" that never closes.
  EXPECT_TRUE(parse_json(nested_arrays(127)));
  EXPECT_TRUE(parse_json(nested_arrays(128)));
  EXPECT_FALSE(parse_json(nested_arrays(129)));
  EXPECT_FALSE(parse_json(std::string(100000, '[')));
  std::string objects;
  // Objects count toward the same depth limit as arrays, so 129 nested objects fail.
  for (int i = 0; i < 129; ++i) objects += "{\"a\":";
  objects += "1" + std::string(129, '}');
  EXPECT_FALSE(parse_json(objects));
}

TEST(ParseJsonOrThrow, SaysWhatAndWhere) {
  // Messages name a line and a column. "[1,]" reports column 4, its closing bracket, and the empty
  // text reports column 0.
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\n  \"a\": x\n}", "expected value at line 2 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {nested_arrays(129), "recursion limit exceeded at line 1 column 129"},
  };
  for (const auto& [text, message] : cases) {
    try {
      parse_json_or_throw(text);
      ADD_FAILURE() << text;
    } catch (const Error& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
}

TEST(CanonicalizeJson, OrdersEveryObjectAndKeepsArrays) {
  Json value = Json::parse(R"({"b": 1, "a": {"d": [3, 1], "c": null}})");
  Json canonical = canonicalize_json(value);
  // Nested objects are sorted too, while the array [3, 1] keeps its order.
  EXPECT_EQ(to_compact_json(canonical), R"({"a":{"c":null,"d":[3,1]},"b":1})");
  Json names = Json::parse(R"({"ab": 1, "a1": 2, "a": 3, "B": 4})");
  // Byte order puts upper case before lower case and a shorter name before its extensions: "B",
  // "a", "a1", "ab".
  EXPECT_EQ(to_compact_json(canonicalize_json(names)), R"({"B":4,"a":3,"a1":2,"ab":1})");
}

TEST(CanonicalizeJson, ScalarsAndEmptyValuesComeBackUnchanged) {
  // Unsigned, signed and float scalars keep their kind through the copy; each is checked both by
  // type and by its printed text.
  const Json cases[] = {Json::object(), Json::array(), Json("text"), Json(nullptr), Json(1u), Json(-1), Json(1.0)};
  for (const Json& value : cases) {
    Json canonical = canonicalize_json(value);
    EXPECT_EQ(canonical.type(), value.type());
    EXPECT_EQ(to_compact_json(canonical), to_compact_json(value));
  }
}

}  // namespace
}  // namespace qm::core
