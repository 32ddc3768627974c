/*
 * Tests reading instance tables for layers and templates, the message of each failure, and the key
 * path grammar with its round trip through format_key_path. Error checks go through error_of,
 * which returns the thrown core::Error message or "<read>" when the read succeeds. That way
 * success and failure compare as plain strings.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "spec/instances.h"
#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;
using testing::json;

template <class F>
std::string error_of(F&& read) {
  try {
    read();
  } catch (const core::Error& e) {
    return e.message();
  }
  // A marker no real message matches, standing for a read that threw nothing.
  return "<read>";
}

std::string instance_error(const char* text) {
  Json value = json(text);
  return error_of([&] { (void)parse_instance(&value); });
}

std::string template_error(const char* text) {
  Json value = json(text);
  return error_of([&] { (void)parse_instances(&value); });
}

TEST(ParseInstance, ReadsEntries) {
  // A missing table and an empty one both read as no instances.
  EXPECT_TRUE(parse_instance(nullptr).empty());
  Json empty = json("{}");
  EXPECT_TRUE(parse_instance(&empty).empty());
  Json value = json(R"({"inputs.cpu": {}, "inputs.disk": {"ensure": "absent", "options": {"a": 1},
      "merge": {"a.b": "replace", "\"a\".b": "append", "\"x.y\"": "remove"}, "raw": "r", "notes": "n"}})");
  Instances instances = parse_instance(&value);
  // An empty entry equals the defaults: present, empty options, and no merge, raw or notes.
  EXPECT_EQ(instances.at("inputs.cpu"), Instance{});
  const Instance& disk = instances.at("inputs.disk");
  EXPECT_EQ(disk.ensure, Ensure::Absent);
  EXPECT_EQ(disk.options, json(R"({"a": 1})"));
  // "\"a\".b" sorts before "a.b": the later key's directive stays.
  EXPECT_EQ(disk.merge, (std::map<KeyPath, MergeDirective>{{{"a", "b"}, MergeDirective::Replace},
                                                           {{"x.y"}, MergeDirective::Remove}}));
  EXPECT_EQ(disk.raw, "r");
  EXPECT_EQ(disk.notes, "n");
}

TEST(ParseInstance, Messages) {
  struct Case {
    const char* value;
    const char* message;
  };
  const std::vector<Case> cases = {
      {R"("x")", "instances must be a table"},
      {R"({"a": 1})", "instances.\"a\": expected a table"},
      {R"({"a": {"bad": 1}})", "instances.\"a\": unknown field \"bad\""},
      {R"({"inputs": {"cpu": {"options": {}}}})",
       "instances.\"inputs\": unknown field \"cpu\"; instance keys are one quoted key: "
       "[spec.instances.\"inputs.cpu\"]"},
      {R"({"inputs": {"cpu": {"options": {}, "zz": 1}}})",
       "instances.\"inputs\": unknown field \"cpu\"; instance keys are one quoted key: "
       "[spec.instances.\"inputs.cpu.zz\"]"},
      {R"({"in.puts": {"cpu": {}}})", "instances.\"in.puts\": unknown field \"cpu\""},
      {R"({"a": {"ensure": "Present"}})", "instances.\"a\".ensure must be \"present\" or \"absent\""},
      {R"({"a": {"ensure": true}})", "instances.\"a\".ensure must be \"present\" or \"absent\""},
      {R"({"a": {"options": 1}})", "instances.\"a\".options must be a table"},
      {R"({"a": {"merge": []}})", "instances.\"a\".merge must be a table"},
      {R"({"a": {"merge": {"x.y": "Replace"}}})",
       "instances.\"a\".merge.\"x.y\": directive must be append, replace or remove"},
      {R"({"a": {"merge": {"x": 1}}})", "instances.\"a\".merge.\"x\": directive must be append, replace or remove"},
      {R"({"a": {"merge": {"x..y": "append"}}})", "instances.\"a\".merge: empty segment in \"x..y\""},
      {R"({"a": {"raw": 1}})", "instances.\"a\".raw must be a string"},
      {R"({"a": {"notes": []}})", "instances.\"a\".notes must be a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(instance_error(c.value), c.message) << c.value;
}

TEST(ParseInstances, TemplateEntries) {
  Json value = json(R"({"inputs.a": {"forEach": {"param": "p", "tag": "t"}, "raw": "r",
                        "options": {"x": 1}, "notes": "n"}, "inputs.b": {}})");
  TemplateInstances instances = parse_instances(&value);
  EXPECT_EQ(instances.at("inputs.a").for_each, (ForEach{"p", "t"}));
  EXPECT_EQ(instances.at("inputs.a").instance.raw, "r");
  EXPECT_FALSE(instances.at("inputs.b").for_each);
  struct Case {
    const char* value;
    const char* message;
  };
  const std::vector<Case> cases = {
      {R"(1)", "instances must be a table"},
      {R"({"a": 1})", "instances.\"a\" must be a table"},
      {R"({"a": {"forEach": 1}})", "instances.\"a\".forEach: invalid type: integer `1`, expected struct ForEach"},
      {R"({"a": {"forEach": {"param": 1}}})",
       "instances.\"a\".forEach: param: invalid type: integer `1`, expected a string"},
      {R"({"a": {"ensure": "present", "merge": {}}})", "instances.\"a\": template instances take no ensure"},
      {R"({"a": {"merge": {}}})", "instances.\"a\": template instances take no merge"},
      // Every entry passes the template checks before any is read.
      {R"({"a": {"bad": 1}, "b": {"ensure": "present"}})", "instances.\"b\": template instances take no ensure"},
      {R"({"a": {"bad": 1}})", "instances.\"a\": unknown field \"bad\""},
  };
  for (const Case& c : cases) EXPECT_EQ(template_error(c.value), c.message) << c.value;
}

TEST(KeyPath, Grammar) {
  struct Case {
    const char* text;
    KeyPath path;
    const char* message;  // "" when it reads
  };
  // Quotes open a segment only at its start, so bare segments keep quotes and spaces. In a quoted
  // segment a backslash takes the next character as is, a whole UTF-8 sequence like é. The
  // character after a closing quote is shown in quoted form, which escapes a combining mark but
  // not é.
  const std::vector<Case> cases = {
      {"a.b.c", {"a", "b", "c"}, ""},
      {"\"a.b\".c", {"a.b", "c"}, ""},
      {"\"\"", {""}, ""},
      {"a\"b.c d", {"a\"b", "c d"}, ""},
      {"\"a\\\"b\\\\\"", {"a\"b\\"}, ""},
      {"\"a\"b", {}, "unexpected 'b' after quoted segment in \"\\\"a\\\"b\""},
      {"\"a\"'", {}, "unexpected '\\'' after quoted segment in \"\\\"a\\\"'\""},
      {"\"a\"\"", {}, "unexpected '\"' after quoted segment in \"\\\"a\\\"\\\"\""},
      {"\"a\"\n", {}, "unexpected '\\n' after quoted segment in \"\\\"a\\\"\\n\""},
      {"\"a\"\\", {}, "unexpected '\\\\' after quoted segment in \"\\\"a\\\"\\\\\""},
      {"\"a\"\xcc\x81", {}, "unexpected '\\u{301}' after quoted segment in \"\\\"a\\\"\\u{301}\""},
      {"\"a\"\xc3\xa9", {}, "unexpected '\xc3\xa9' after quoted segment in \"\\\"a\\\"\xc3\xa9\""},
      {"\"\\\xc3\xa9\".b", {"\xc3\xa9", "b"}, ""},
      {"\"ab", {}, "unterminated quote in \"\\\"ab\""},
      {"\"ab\\", {}, "dangling escape"},
      {"", {}, "empty segment in \"\""},
      {".a", {}, "empty segment in \".a\""},
      {"a.", {}, "empty segment in \"a.\""},
      {"a..b", {}, "empty segment in \"a..b\""},
  };
  for (const Case& c : cases) {
    // The EXPECT sits inside error_of, so it runs only when the read succeeds; a failing case is
    // judged by its message alone.
    std::string message = error_of([&] { EXPECT_EQ(parse_key_path(c.text), c.path) << c.text; });
    // An empty expected message means the path must read, which error_of reports as "<read>".
    EXPECT_EQ(message, *c.message ? c.message : "<read>") << c.text;
  }
}

TEST(KeyPath, TextFormReadsBack) {
  EXPECT_EQ(format_key_path({"a", "b_c-1"}), "a.b_c-1");
  // Dots, empty segments, spaces and non-ASCII bytes all force quotes.
  EXPECT_EQ(format_key_path({"a.b", "", "c d", "\xc3\xa9"}), "\"a.b\".\"\".\"c d\".\"\xc3\xa9\"");
  // Only the double quote and the backslash are escaped, so that control
  // characters read back as themselves.
  const std::vector<KeyPath> paths = {
      {"line\nfeed"}, {"tab\there", "q\"uote"}, {"back\\slash", "\x01"}, {"a", "b"}, {""}};
  // Each path survives formatting and parsing unchanged.
  for (const KeyPath& path : paths) EXPECT_EQ(parse_key_path(format_key_path(path)), path);
  // The line feed is written raw between the quotes, not escaped.
  EXPECT_EQ(format_key_path({"line\nfeed"}), "\"line\nfeed\"");
}

}  // namespace
}  // namespace qm::spec
