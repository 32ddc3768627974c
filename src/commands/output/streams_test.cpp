/*
 * Checks the printing helpers against a test context whose out and err streams record their text
 * and can be set to fail. The tests cover the exact pretty JSON layout, the escaping each output
 * mode applies, how print_done and print_id_line choose between JSON and text, and that only
 * standard output failures come back as core::Error.
 */
#include "commands/output/streams.h"

#include <gtest/gtest.h>

#include "commands/testing/test_context.h"
#include "core/error.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::TestContext;

TEST(PrintJson, PrettyWithSortedKeysAndALineEnd) {
  TestContext t;
  print_json(t.ctx, Json::parse(R"({"b": [1, {}], "a": "t\u0009\u00e9"})"));
  EXPECT_EQ(t.out->text, "{\n  \"a\": \"t\\t\xC3\xA9\",\n  \"b\": [\n    1,\n    {}\n  ]\n}\n");
  t.out->text.clear();
  print_json(t.ctx, Json::array());
  EXPECT_EQ(t.out->text, "[]\n");
  t.out->text.clear();
  // Through core::parse_json, an integer too big for 64 bits prints in exponent form as 1e+20, and
  // 1.50 loses its trailing zero.
  print_json(t.ctx, *core::parse_json(R"([100000000000000000000, 1.50, {}])"));
  EXPECT_EQ(t.out->text, "[\n  1e+20,\n  1.5,\n  {}\n]\n");
}

TEST(PrintJsonValue, TextModeEscapesWhatJsonLeavesInItsStrings) {
  const Json value = Json{{"a", "x\x7f\xc2\x9b\x1b"}};
  TestContext json_mode;
  json_mode.ctx.json = true;
  print_json_value(json_mode.ctx, value);
  EXPECT_EQ(json_mode.out->text, "{\n  \"a\": \"x\x7f\xc2\x9b\\u001b\"\n}\n");
  TestContext text_mode;
  print_json_value(text_mode.ctx, value);
  EXPECT_EQ(text_mode.out->text, "{\n  \"a\": \"x\\u007f\\u009b\\u001b\"\n}\n");
}

TEST(PrintDone, JsonResultOrMessage) {
  struct Case {
    bool json;
    Json result;
    std::string out;
  };
  const std::vector<Case> cases = {
      {true, nullptr, "{\n  \"ok\": true\n}\n"},
      {true, Json{{"id", "x"}}, "{\n  \"id\": \"x\"\n}\n"},
      {false, Json{{"id", "x"}}, "done\n"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.ctx.json = c.json;
    EXPECT_EQ(print_done(t.ctx, c.result, "done"), 0);
    EXPECT_EQ(t.out->text, c.out);
  }
}

TEST(PrintIdLine, IdOrEmptyLine) {
  TestContext t;
  print_id_line(t.ctx, Json{{"id", "cs-1"}});
  // A numeric id is not a string, so text mode prints an empty line for it, while JSON mode prints
  // the whole reply.
  print_id_line(t.ctx, Json{{"id", 5}});
  EXPECT_EQ(t.out->text, "cs-1\n\n");
  t.ctx.json = true;
  t.out->text.clear();
  print_id_line(t.ctx, Json{{"id", 5}});
  EXPECT_EQ(t.out->text, "{\n  \"id\": 5\n}\n");
}

TEST(Streams, StdoutFailuresAreErrorsStderrFailuresAreNot) {
  TestContext t;
  t.out->failing = true;
  t.err->failing = true;
  try {
    print_line(t.ctx, "x");
    FAIL();
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "Broken pipe (os error 32)");
  }
  EXPECT_THROW(print_json(t.ctx, Json(1)), core::Error);
  // The same failure that throws on standard output is dropped here, and the next write after err
  // recovers goes through normally.
  EXPECT_NO_THROW(eprint_line(t.ctx, "progress"));
  t.err->failing = false;
  eprint_line(t.ctx, "a");
  EXPECT_EQ(t.err->text, "a\n");
  EXPECT_THROW(print_json_value(t.ctx, Json(1)), core::Error);
}

}  // namespace
}  // namespace qm::commands
