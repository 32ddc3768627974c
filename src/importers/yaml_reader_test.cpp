/*
 * Tests parse_yaml by feeding it short YAML texts and comparing the Json value it returns, type
 * included, with an expected one, or, through failure, comparing the message of the core::Error it
 * throws. Scalar cases are wrapped as the value of key v, so each one also goes through the
 * mapping path. The failure cases reach each limit the reader enforces: several documents, the
 * value count, the text byte count, and the nesting depth through values, through keys and through
 * plain brackets.
 */
#include "importers/yaml_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/error.h"

namespace qm::importers {
namespace {

using core::Json;

// Returns the error's chain text, or "(parsed)" when nothing is thrown, so a text that parses by
// mistake fails on a readable mismatch. max_nodes lets a test reach the value limit with a tiny
// text.
std::string failure(std::string_view text, std::size_t max_nodes = kMaxYamlNodes) {
  try {
    (void)parse_yaml(text, max_nodes);
  } catch (const core::Error& error) {
    return error.chain();
  }
  return "(parsed)";
}

TEST(YamlReader, PlainScalarsFollowTheCoreSchema) {
  struct Case {
    const char* scalar;
    Json value;
  };
  // The type is compared apart from the value, so each case also checks which number kind was
  // chosen: unsigned for 5 and +5, signed for -5 and for -9223372036854775808 (exactly 2^63, kept
  // as the int64 minimum), and float for 18446744073709551616, one beyond the 64-bit unsigned
  // range.
  const Case cases[] = {
      {"~", Json()},
      {"null", Json()},
      {"NULL", Json()},
      {"true", Json(true)},
      {"False", Json(false)},
      {"yes", Json("yes")},
      {"off", Json("off")},
      {"5", Json(std::uint64_t{5})},
      {"+5", Json(std::uint64_t{5})},
      {"-5", Json(std::int64_t{-5})},
      {"0777", Json(std::uint64_t{777})},
      {"0o17", Json(std::uint64_t{15})},
      {"0x1F", Json(std::uint64_t{31})},
      {"18446744073709551615", Json(std::uint64_t{18446744073709551615u})},
      {"-9223372036854775808", Json(std::numeric_limits<std::int64_t>::min())},
      {"18446744073709551616", Json(18446744073709551616.0)},
      {"1.5", Json(1.5)},
      {"1e3", Json(1000.0)},
      {".5", Json(0.5)},
      {"-.inf", Json(-std::numeric_limits<double>::infinity())},
      {"1_000", Json("1_000")},
      {"0x", Json("0x")},
      {"1.2.3", Json("1.2.3")},
      {"10s", Json("10s")},
  };
  for (const Case& c : cases) {
    const Json document = parse_yaml(std::string("v: ") + c.scalar);
    EXPECT_EQ(document["v"], c.value) << c.scalar;
    EXPECT_EQ(document["v"].type(), c.value.type()) << c.scalar;
  }
  // NaN never equals itself, so .nan is checked with std::isnan instead of in the table.
  EXPECT_TRUE(std::isnan(parse_yaml("v: .nan")["v"].get<double>()));
}

TEST(YamlReader, QuotedBlockAndTaggedScalars) {
  const Json document = parse_yaml(
      "a: '5'\n"
      "b: \"true\"\n"
      "c: |\n  line\n"
      "d: !!str 5\n"
      "e: !!int 7\n"
      "f: !!int seven\n"
      "g: !vault secret\n"
      "h:\n");
  // f shows that !!int on text that is no integer keeps the text as a string; h shows that an
  // empty value is null.
  EXPECT_EQ(document, (Json{{"a", "5"},
                            {"b", "true"},
                            {"c", "line\n"},
                            {"d", "5"},
                            {"e", std::uint64_t{7}},
                            {"f", "seven"},
                            {"g", "secret"},
                            {"h", nullptr}}));
}

TEST(YamlReader, KeysAndRepeats) {
  const Json document = parse_yaml(
      "a: 1\n"
      "a: 2\n"
      "5: five\n"
      "true: yes\n"
      "~: tilde\n"
      "? [x, y]\n"
      ": seq\n"
      "<<: {m: 1}\n");
  // The ~ key comes back as written because the reader reads it again from the source; the
  // sequence key is its flow form, and << keeps its mapping as an ordinary value.
  EXPECT_EQ(document,
            (Json{{"a", 2}, {"5", "five"}, {"true", "yes"}, {"~", "tilde"}, {"[x, y]", "seq"}, {"<<", {{"m", 1}}}}));
}

TEST(YamlReader, AliasesAreExpanded) {
  const Json document = parse_yaml("base: &b {x: 1}\ncopy: *b\nlist: [*b, *b]\n");
  EXPECT_EQ(document["copy"], (Json{{"x", 1}}));
  EXPECT_EQ(document["list"], Json::array({Json{{"x", 1}}, Json{{"x", 1}}}));
}

TEST(YamlReader, Documents) {
  EXPECT_TRUE(parse_yaml("").is_null());
  EXPECT_TRUE(parse_yaml("# only a comment\n").is_null());
  EXPECT_EQ(parse_yaml("---\na: 1\n"), (Json{{"a", 1}}));
  EXPECT_EQ(parse_yaml("- 1\n- x\n"), Json::array({1, "x"}));
}

TEST(YamlReader, Failures) {
  EXPECT_EQ(failure("a: [1,\n b: : c"), "line 2, column 1: end of sequence flow not found");
  EXPECT_EQ(failure("a: *nope"), "line 1, column 4: the referenced anchor is not defined");
  EXPECT_EQ(failure("a: 1\n---\nb: 2\n---\nc: 3\n"), "3 documents; one is expected");
  // A text on which the reader would report empty documents without end.
  EXPECT_EQ(failure(std::string(", ty \"on\r\0", 10)), "line 1, column 1: the YAML reader makes no progress here");
  EXPECT_EQ(failure("---\n---\n"), "2 documents; one is expected");
  // An alias bomb: each level doubles the values.
  std::string bomb = "a0: &a0 [x, x]\n";
  // Level i holds two aliases of level i-1, so it expands to 2^(i+1) scalars; the running count
  // passes 1000000 well before a29 is reached.
  for (int i = 1; i < 30; ++i)
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + ", *a" +
            std::to_string(i - 1) + "]\n";
  EXPECT_EQ(failure(bomb), "more than 1000000 values once aliases are expanded");
  // The sequence counts as one value and its three elements as three more, so the fourth value is
  // one past the limit of 3.
  EXPECT_EQ(failure("a: [1, 2, 3]\n", 3), "more than 3 values once aliases are expanded");
  // Few values, but each a copy of one long text.
  std::string long_bomb = "t0: &t0 [" + std::string(1000, 'x') + ", " + std::string(1000, 'y') + "]\n";
  // t0 holds 2000 bytes of text, and each level doubles what its aliases copy.
  for (int i = 1; i < 15; ++i)
    long_bomb += "t" + std::to_string(i) + ": &t" + std::to_string(i) + " [*t" + std::to_string(i - 1) + ", *t" +
                 std::to_string(i - 1) + "]\n";
  // t0 to t12 copy 2000 × 8191 = 16382000 bytes, still under 16777216, so the limit is passed
  // while t13 is being copied.
  EXPECT_EQ(failure(long_bomb), "more than 16777216 bytes of text once aliases are expanded");
  // An alias inside its own anchor makes a cycle; it ends at the depth limit.
  EXPECT_EQ(failure("a: &x [1, *x]\n"), "nesting deeper than 128");
  // The same through a key: a list that holds itself as a map key.
  EXPECT_EQ(failure("a: &x [1, {? *x : 2}]\n"), "nesting deeper than 128");
  // Two hundred nested flow sequences with no alias pass depth 128 on their own.
  EXPECT_EQ(failure(std::string(200, '[') + std::string(200, ']')), "nesting deeper than 128");
}

}  // namespace
}  // namespace qm::importers
