/*
 * Tests for the two gates on spec files: the path rule with its finding, and the reading of TOML
 * text into JSON values through parse_spec_toml and parse_toml_text. Most cases go through
 * text_failure, so each one compares a message and an optional line. The tests fix the limits'
 * messages and their order. The text's size is checked before any reading. The reader's syntax
 * faults, which carry a line, come before the conversion's limits, which carry none. Among limits,
 * the first failing key in key order decides.
 */
#include "spec/spec_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;

// The parts of a SpecTextError that a case compares; line is set only for faults the TOML reader
// reports.
struct TextFailure {
  std::string message;
  std::optional<std::uint32_t> line;
};

// Runs parse_spec_toml with the spec limits and returns nothing on success, so a case can assert
// both that a text passes and, when it fails, its exact message; errors other than SpecTextError
// are not caught and fail the test.
std::optional<TextFailure> text_failure(std::string_view text) {
  try {
    (void)parse_spec_toml(text);
  } catch (const SpecTextError& e) {
    return TextFailure{e.message(), e.line()};
  }
  return std::nullopt;
}

TEST(SpecPathTest, Rule) {
  // Each pair is a path and whether the rule accepts it. The refused ones each break one part of
  // the rule: a leading or empty segment, a dot-leading segment, the suffix's case or spelling, a
  // backslash, or a control character, inside ASCII or beyond it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"layers/base.toml", true},
      {"a.toml", true},
      {"settings/my file.toml", true},
      {"layers/caf\xC3\xA9:x.toml", true},
      {"layers/a\xC2\xA0"
       "b.toml",
       true},  // U+00A0
      {"/layers/a.toml", false},
      {"layers//a.toml", false},
      {"./a.toml", false},
      {"layers/../a.toml", false},
      {"layers/.a.toml", false},
      {".toml", false},
      {"a.TOML", false},
      {"a.tom", false},
      {"layers\\a.toml", false},
      {"layers/a\tb.toml", false},
      {"layers/a\x7f.toml", false},
      {"layers/a\xC2\x85.toml", false},  // U+0085
      {"layers/", false},
      {"", false},
  };
  for (const auto& [path, valid] : cases) EXPECT_EQ(is_valid_spec_path(path), valid) << path;

  // 1019 letters plus the five bytes of ".toml" make exactly 1024 bytes, the longest allowed; one
  // more letter makes 1025 and is refused.
  std::string longest = std::string(1019, 'a') + ".toml";
  ASSERT_EQ(longest.size(), 1024u);
  EXPECT_TRUE(is_valid_spec_path(longest));
  EXPECT_FALSE(is_valid_spec_path("a" + longest));
}

// The path finding is an L0 error with no line and no value path, and its message quotes the path
// with escapes, so a tab shows as \t rather than as a raw tab.
TEST(SpecPathTest, Diagnostics) {
  core::Diagnostic path = invalid_path_diagnostic("/layers/a.toml");
  EXPECT_EQ(path.code, "spec.invalid_path");
  EXPECT_EQ(path.message, R"(invalid spec path "/layers/a.toml")");
  EXPECT_EQ(path.file, "/layers/a.toml");
  EXPECT_EQ(path.level, core::Level::L0);
  EXPECT_EQ(path.severity, core::Severity::Error);
  EXPECT_FALSE(path.line);
  EXPECT_FALSE(path.path);
  EXPECT_EQ(invalid_path_diagnostic("a\tb.toml").message, R"(invalid spec path "a\tb.toml")");

  // A text finding takes the error's message and line unchanged.
  core::Diagnostic text = spec_text_diagnostic("layers/a.toml", SpecTextError("bad", 3));
  EXPECT_EQ(text.code, "spec.syntax");
  EXPECT_EQ(text.message, "bad");
  EXPECT_EQ(text.file, "layers/a.toml");
  EXPECT_EQ(text.line, 3u);
  EXPECT_FALSE(text.path);
}

// Integers come out unsigned unless negative: pos (5) is unsigned, while neg (-5) stays signed.
// The float -0.0 keeps its sign, a quoted date stays a string, and a dotted key in an inline table
// becomes nested objects; an empty text reads as an empty object.
TEST(SpecTomlTest, ConvertsValues) {
  Json doc = parse_spec_toml(
      "apiVersion = \"v1alpha1\"\n"
      "[spec]\n"
      "neg = -5\n"
      "pos = 5\n"
      "f = 1.5\n"
      "z = -0.0\n"
      "b = true\n"
      "when = \"1979-05-27\"\n"
      "list = [1, \"two\", [3]]\n"
      "inline = { a.b = 1 }\n"
      "[[spec.items]]\n"
      "name = \"x\"\n");
  Json expected = testing::json(R"({
    "apiVersion": "v1alpha1",
    "spec": {"neg": -5, "pos": 5, "f": 1.5, "z": -0.0, "b": true, "when": "1979-05-27",
             "list": [1, "two", [3]], "inline": {"a": {"b": 1}}, "items": [{"name": "x"}]}
  })");
  EXPECT_EQ(doc, expected);
  EXPECT_TRUE(doc["spec"]["neg"].is_number_integer() && !doc["spec"]["neg"].is_number_unsigned());
  EXPECT_TRUE(doc["spec"]["pos"].is_number_unsigned());
  EXPECT_TRUE(doc["spec"]["f"].is_number_float());
  EXPECT_TRUE(std::signbit(doc["spec"]["z"].get<double>()));
  EXPECT_TRUE(parse_spec_toml("").is_object());
}

// Refused values fail with the conversion's message and no line, since the reader itself accepted
// the text. The datetime message gives the literal in TOML's own form: a blank between date and
// time becomes T, lower-case t and z become upper case, and -00:00 is written +00:00 because the
// reader keeps the offset only as minutes. The cases with a leading mark and a non-ASCII key check
// that the literal is found by line and by character column.
TEST(SpecTomlTest, LimitFailures) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a = nan", "nan and inf are not allowed"},
      {"a = inf", "nan and inf are not allowed"},
      {"a = -inf", "nan and inf are not allowed"},
      {"a = 1979-05-27", "datetime 1979-05-27 is not supported; quote it as a string"},
      {"a = 07:32:00", "datetime 07:32:00 is not supported; quote it as a string"},
      {"a = 1979-05-27T07:32:00Z", "datetime 1979-05-27T07:32:00Z is not supported; quote it as a string"},
      {"a = 1979-05-27T00:32:00.999999-07:00",
       "datetime 1979-05-27T00:32:00.999999-07:00 is not supported; quote it as a string"},
      {"a = 1979-05-27 07:32:00", "datetime 1979-05-27T07:32:00 is not supported; quote it as a string"},
      // A zero offset is written back as the text wrote it.
      {"a = 1979-05-27T07:32:00+00:00", "datetime 1979-05-27T07:32:00+00:00 is not supported; quote it as a string"},
      {"a = 1979-05-27 07:32:00-00:00", "datetime 1979-05-27T07:32:00+00:00 is not supported; quote it as a string"},
      {"a = 1979-05-27t07:32:00z", "datetime 1979-05-27T07:32:00Z is not supported; quote it as a string"},
      {"\xEF\xBB\xBF\"\xC3\xA9\" = [\n  1979-05-27 07:32:00.5+00:00,\n]",
       "datetime 1979-05-27T07:32:00.5+00:00 is not supported; quote it as a string"},
      {"\xEF\xBB\xBFx = { \"\xC3\xA9\" = 1979-05-27T07:32:00Z }",
       "datetime 1979-05-27T07:32:00Z is not supported; quote it as a string"},
      // The first failure in key order wins.
      {"b = nan\na = 1979-05-27", "datetime 1979-05-27 is not supported; quote it as a string"},
      {"[spec]\nz = 1979-05-27\n[metadata]\nx = nan", "nan and inf are not allowed"},
  };
  for (const auto& [text, message] : cases) {
    auto failure = text_failure(text);
    ASSERT_TRUE(failure) << text;
    EXPECT_EQ(failure->message, message) << text;
    EXPECT_FALSE(failure->line) << text;
  }
}

TEST(SpecTomlTest, TextSize) {
  // "a = " with its opening quote, plus the closing quote and the newline, take 7 bytes, so the
  // text is exactly 1048576 bytes. At that size it reaches the reader and fails on its
  // 1048569-byte string.
  std::string text = "a = \"" + std::string(kMaxSpecTextBytes - 7, 'x') + "\"\n";
  ASSERT_EQ(text.size(), kMaxSpecTextBytes);
  // Reaches the reader (and then the string limit).
  auto at_limit = text_failure(text);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->message, "string of 1048569 bytes, the limit is 262144");
  // One added blank makes 1048577 bytes, which is refused by size before any reading, so no line
  // is given.
  auto over = text_failure(text + " ");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->message, "file is 1048577 bytes, the limit is 1048576");
  EXPECT_FALSE(over->line);
}

TEST(SpecTomlTest, StringSize) {
  // Strings are measured in bytes, not characters: 262144 bytes pass and 262145 fail, and 100000
  // three-byte characters count as 300000 bytes.
  EXPECT_FALSE(text_failure("a = \"" + std::string(262144, 'x') + "\""));
  auto over = text_failure("a = \"" + std::string(262145, 'x') + "\"");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->message, "string of 262145 bytes, the limit is 262144");
  std::string wide;
  for (int i = 0; i < 100000; ++i) wide += "\xE2\x82\xAC";  // three bytes each
  auto wide_failure = text_failure("a = \"" + wide + "\"");
  ASSERT_TRUE(wide_failure);
  EXPECT_EQ(wide_failure->message, "string of 300000 bytes, the limit is 262144");
  // Keys are not measured.
  EXPECT_FALSE(text_failure("\"" + std::string(262145, 'k') + "\" = 1"));
}

// Writes top_level keys, then a table t holding nested keys, so the count is top_level + 1 +
// nested: 5000 + 1 + 4999 = 10000 passes, while 5000 + 1 + 5000 = 10001 fails.
std::string keys_document(std::size_t top_level, std::size_t nested) {
  std::string text;
  for (std::size_t i = 0; i < top_level; ++i) text += "k" + std::to_string(i) + " = 1\n";
  text += "[t]\n";
  for (std::size_t i = 0; i < nested; ++i) text += "n" + std::to_string(i) + " = 1\n";
  return text;
}

TEST(SpecTomlTest, KeyCount) {
  // 5000 top-level values, the table t and its members: 10000 keys in all.
  EXPECT_FALSE(text_failure(keys_document(5000, 4999)));
  auto over = text_failure(keys_document(5000, 5000));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->message, "more than 10000 keys");
  // Keys of tables inside arrays count; the array elements do not.
  std::string tables;
  // 10001 [[a]] headers make a single key a whose value is 10001 empty tables, which is one key in
  // all; adding x to a further table brings the count only to two.
  for (int i = 0; i < 10001; ++i) tables += "[[a]]\n";
  EXPECT_FALSE(text_failure(tables));
  tables += "[[a]]\nx = 1\n";
  EXPECT_FALSE(text_failure(tables));
}

// Puts 1 inside levels arrays. The key's value is at depth 1 and each array adds one, so 1 sits at
// depth levels + 1: 31 levels put it at 32 and pass, while 32 levels put it at 33 and fail.
std::string nested_arrays(int levels) { return "a = " + std::string(levels, '[') + "1" + std::string(levels, ']'); }

TEST(SpecTomlTest, Nesting) {
  // The value of a top-level key is at depth 1; each array adds one.
  EXPECT_FALSE(text_failure(nested_arrays(31)));
  // An empty array adds no level of its own.
  EXPECT_FALSE(text_failure("a = " + std::string(32, '[') + std::string(32, ']')));
  auto deep = text_failure(nested_arrays(32));
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->message, "nesting deeper than 32");
  EXPECT_FALSE(deep->line);

  // Each segment of the key is one table level, so dotted(32) = 1 puts the value at depth 32, the
  // deepest allowed.
  auto dotted = [](int segments) {
    std::string key = "a";
    for (int i = 1; i < segments; ++i) key += ".a";
    return key;
  };
  EXPECT_FALSE(text_failure(dotted(32) + " = 1"));
  EXPECT_FALSE(text_failure("[" + dotted(32) + "]"));
  // Each case puts something at depth 33: a member under a 32-level header, the table element of
  // an array named by a 32-level header, the array inside an inline table, or a key under x. Keys
  // of 100000 segments are refused before the reader, with the same message.
  const std::vector<std::string> too_deep = {
      dotted(33) + " = 1",
      "[" + dotted(33) + "]",
      "[" + dotted(32) + "]\nb = 1",
      "[[" + dotted(32) + "]]",
      "[" + dotted(30) + "]\nb = { c = [1] }",
      "x = { " + dotted(32) + " = 1 }",
      "[" + dotted(100000) + "]",
      dotted(100000) + " = 1",
  };
  for (const std::string& text : too_deep) {
    auto failure = text_failure(text);
    ASSERT_TRUE(failure) << text.substr(0, 80);
    EXPECT_EQ(failure->message, "nesting deeper than 32") << text.substr(0, 80);
  }
  // Arrays of tables nest one level more than their header shows.
  auto aot = text_failure("[[a]]\n[" + dotted(32) + "]\n");
  ASSERT_TRUE(aot);
  EXPECT_EQ(aot->message, "nesting deeper than 32");
}

// Arrays nested too deep are refused by the conversion, in its order: the
// reader's syntax faults come first, then the walk in key order.
TEST(SpecTomlTest, DeepArraysFailInTheConversionsOrder) {
  auto arrays = [](std::size_t levels, const std::string& inner) {
    return std::string(levels, '[') + inner + std::string(levels, ']');
  };
  std::string dotted = "a";
  for (int i = 1; i < 100000; ++i) dotted += ".a";
  struct Case {
    std::string text;
    std::string message;  // empty: the reader's own message
    std::optional<std::uint32_t> line;
  };
  // Arrays this deep are refused only by the walk. A key sorting earlier fails first: a is walked
  // before b, even when b's 40 empty arrays are too deep. A syntax fault anywhere wins with its
  // line. 300 levels bring back the reader's own fault. Under 255 arrays the deep key is refused
  // before reading, and under 256 the reader's fault comes back instead.
  const std::vector<Case> cases = {
      {"b = " + arrays(32, "1"), "nesting deeper than 32", std::nullopt},
      {"a = 1979-05-27\nb = " + arrays(32, "1"), "datetime 1979-05-27 is not supported; quote it as a string",
       std::nullopt},
      {"a = nan\nb = " + arrays(40, ""), "nan and inf are not allowed", std::nullopt},
      {"b = " + arrays(32, "1") + "\nc = = 1", "", 2},
      {"b = " + arrays(300, "1"), "", 1},
      // A key under arrays the reader goes into is still refused before it.
      {"b = " + arrays(255, "{ " + dotted + " = 1 }"), "nesting deeper than 32", std::nullopt},
      {"b = " + arrays(256, "{ " + dotted + " = 1 }"), "", 1},
  };
  for (const Case& c : cases) {
    auto failure = text_failure(c.text);
    ASSERT_TRUE(failure) << c.text.substr(0, 80);
    // An empty expected message stands for the reader's own wording, which is checked only for the
    // fragment "pars", so the case does not depend on the reader's exact text.
    if (c.message.empty()) {
      EXPECT_NE(failure->message.find("pars"), std::string::npos) << failure->message;
    } else {
      EXPECT_EQ(failure->message, c.message) << c.text.substr(0, 80);
    }
    EXPECT_EQ(failure->line, c.line) << c.text.substr(0, 80);
  }
}

// Keys nested too deep are refused by the conversion too: the reader's
// syntax fault, with its line, comes first, then the walk in key order.
// Only keys past what the reader safely reads (128 levels) are refused
// before it.
TEST(SpecTomlTest, DeepKeysFailInTheConversionsOrder) {
  auto dotted = [](int segments) {
    std::string key = "b";
    for (int i = 1; i < segments; ++i) key += ".b";
    return key;
  };
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // empty: the reader's own message
    std::optional<std::uint32_t> line;
  };
  const std::vector<Case> cases = {
      {"deep nesting alone", "[" + dotted(33) + "]\n", "nesting deeper than 32", std::nullopt},
      {"deep dotted key alone", dotted(33) + " = 1\n", "nesting deeper than 32", std::nullopt},
      {"a syntax fault after deep nesting", "[" + dotted(33) + "]\nc = = 1\n", "", 2},
      {"a syntax fault before deep nesting", "a = [1,\n" + dotted(40) + " = 1\n", "", 2},
      {"a failing key sorting before a deep one", "a = 1979-05-27\n[" + dotted(33) + "]\n",
       "datetime 1979-05-27 is not supported; quote it as a string", std::nullopt},
      {"a failing key sorting after a deep one", "c = nan\n[" + dotted(33) + "]\n", "nesting deeper than 32",
       std::nullopt},
      {"a deep key in an array of tables after a failing key", "a = inf\n[[" + dotted(32) + "]]\n",
       "nan and inf are not allowed", std::nullopt},
      {"a key at 128 levels with a syntax fault", "[" + dotted(127) + "]\nc = = 1\n", "", 2},
      {"past 128 levels, before the reader", "[" + dotted(129) + "]\nc = = 1\n", "nesting deeper than 32",
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto failure = text_failure(c.text);
    ASSERT_TRUE(failure) << c.name;
    if (c.message.empty()) {
      EXPECT_NE(failure->message.find("pars"), std::string::npos) << c.name << ": " << failure->message;
    } else {
      EXPECT_EQ(failure->message, c.message) << c.name;
    }
    EXPECT_EQ(failure->line, c.line) << c.name;
  }
}

TEST(SpecTomlTest, SyntaxErrorsCarryTheReadersLine) {
  struct Case {
    std::string text;
    std::uint32_t line;
  };
  // Each line number is the reader's: CRLF ends a line like LF, and a duplicate key is a reader
  // fault on the line of its second use.
  const std::vector<Case> cases = {
      {"a = ", 1},
      {"a = 1\nb = 2\n= 3\n", 3},
      {"a = 1\r\nb = 2\r\nc = \r\n", 3},
      {"a = 1\na = 2\n", 2},
      {"a = \"unterminated\n", 1},
      {"[`x]\n", 1},
      {"a = 1\nb = [\t}\n", 2},
  };
  for (const Case& c : cases) {
    auto failure = text_failure(c.text);
    ASSERT_TRUE(failure) << c.text;
    EXPECT_EQ(failure->line, c.line) << c.text << " " << failure->message;
    // The message itself must not mention the line, which travels apart from it in SpecTextError.
    EXPECT_EQ(failure->message.find("line"), std::string::npos) << failure->message;
  }
}

// Letters such as é where the reader looks for blanks.
TEST(SpecTomlTest, NonAsciiWhereBlanksMayStand) {
  auto bare = text_failure("a = \xC3\xA9\n");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->line, 1u);
  EXPECT_TRUE(text_failure("[a \xD2\x94]\n"));
  EXPECT_TRUE(text_failure("a = 1 \xE2\xB5\xB0\n"));  // U+2D70
  Json folded = parse_spec_toml("a = \"\"\"x\\\n  \xC3\xA9\"\"\"\n");
  EXPECT_EQ(folded["a"], "x\xC3\xA9");
}

// Caller limits replace the spec ones. With keep_all_values, date-times come back as binary values
// of their subtype holding their text, and nan comes back as a float. toml_date_time_text gives
// nothing for a plain string or for a binary value without that subtype.
TEST(TomlTextTest, LimitsOfTheCallerAndKeptValues) {
  TomlReadLimits limits;
  limits.max_depth = 2;
  limits.max_keys = 3;
  limits.keep_all_values = true;
  const Json kept = parse_toml_text("when = 1979-05-27T07:32:00Z\nday = 1979-05-27\nnan = nan\n", limits);
  EXPECT_EQ(toml_date_time_text(kept["when"]), "1979-05-27T07:32:00Z");
  EXPECT_EQ(toml_date_time_text(kept["day"]), "1979-05-27");
  EXPECT_TRUE(std::isnan(kept["nan"].get<double>()));
  EXPECT_EQ(toml_date_time_text(Json("1979-05-27")), std::nullopt);
  EXPECT_EQ(toml_date_time_text(Json::binary({1, 2})), std::nullopt);

  const auto message = [&](std::string_view text) {
    try {
      (void)parse_toml_text(text, limits);
    } catch (const SpecTextError& error) {
      return error.message();
    }
    return std::string("(parsed)");
  };
  // The smaller bounds still hold: four keys exceed 3, and [a.b.c] puts c at depth 3, past 2.
  EXPECT_EQ(message("a = 1\nb = 2\nc = 3\nd = 4\n"), "more than 3 keys");
  EXPECT_EQ(message("[a.b.c]\n"), "nesting deeper than 2");
  // The spec file's own reader keeps refusing them.
  EXPECT_EQ(text_failure("when = 1979-05-27\n")->message, "datetime 1979-05-27 is not supported; quote it as a string");
  EXPECT_EQ(text_failure("n = nan\n")->message, "nan and inf are not allowed");
}

}  // namespace
}  // namespace qm::spec
