/*
 * Tests compile_in_fresh_engine against the real engine: scripts that compile, syntax errors with
 * their lines, and failures that come from the engine's memory or stack limits rather than from
 * the script. DescribeExceptionTest builds exception values by hand in one ScriptEngine's context
 * and passes them to describe_js_exception. This pins its naming, its line lookup from stack then
 * lineNumber, and its choice of kind, without needing the engine to produce each shape.
 * parse_error_line_number is tested alone on raw stack text.
 */
#include "journey/script_compile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journey/quickjs_engine.h"

namespace qm::journey {
namespace {

using testing::StartsWith;

// Compiling neither runs code nor resolves names, so unknown globals, a throw and an endless loop
// all compile.
TEST(ScriptCompileTest, ScriptsThatCompile) {
  const std::vector<std::string> scripts = {
      "",
      "app.click({ role: \"button\" }); undefinedThing.go(); page.click(x);",
      "function f(a) { return a + 1; }\nf(2);",
      "throw new Error(\"compiling does not run this\");",
      "while (true) {}",
      "\"use strict\"; var a = 1;",
      "await = 1;",  // sloppy global code: await is a name
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_EQ(compile_in_fresh_engine(script), std::nullopt);
  }
}

TEST(ScriptCompileTest, ASyntaxErrorHasItsNameAndLine) {
  // Two newlines come before the error, so the line is 3. The length check ensures the engine's
  // own text follows the prefix.
  std::optional<ScriptError> error = compile_in_fresh_engine("app.step(\"a\");\n\napp.click(;\n");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->line, 3u);
  EXPECT_THAT(error->message, StartsWith("SyntaxError: "));
  EXPECT_GT(error->message.size(), std::string("SyntaxError: ").size());
}

// Compiled as global code, export is a syntax error, and it still carries a line.
TEST(ScriptCompileTest, ModuleCodeIsNotAccepted) {
  std::optional<ScriptError> error = compile_in_fresh_engine("export const a = 1;");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->line, 1u);
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Each name is kept by the engine; a million of them outgrow its memory
// limit, which the engine may report as some other error, or as a thrown
// non-error, at the line its parser had reached.
std::string many_names() {
  std::string script;
  for (int i = 0; i < 1'000'000; ++i) script += "a" + std::to_string(i) + ";";
  return script;
}

TEST(ScriptCompileTest, FailuresOfTheScriptAndLimitsOfTheEngine) {
  struct Case {
    const char* name;
    std::string script;
    ScriptErrorKind kind;
  };
  // A call with 70000 arguments fails with an error that is none of the three limit errors, and no
  // memory was refused, so it counts as Syntax and keeps its line.
  const std::vector<Case> cases = {
      {"a syntax error", "app.click(;", ScriptErrorKind::Syntax},
      {"an engine's fixed limit", "f(" + repeated("a,", 70000) + ");", ScriptErrorKind::Syntax},
      {"parentheses past the parser's stack", std::string(200000, '('), ScriptErrorKind::EngineLimit},
      {"arrays past the parser's stack", "x = " + std::string(100000, '['), ScriptErrorKind::EngineLimit},
      {"groups past the regular-expression compiler's stack", "x = /" + repeated("(?:", 100000) + "/;",
       ScriptErrorKind::EngineLimit},
      {"names past the memory limit", many_names(), ScriptErrorKind::EngineLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScriptError> error = compile_in_fresh_engine(c.script);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, c.kind);
    // Every failure, a limit included, carries some message text.
    EXPECT_FALSE(error->message.empty());
    // A limit of the engine has no line of the script to point to.
    EXPECT_EQ(error->line.has_value(), c.kind == ScriptErrorKind::Syntax) << error->message;
  }
}

TEST(ScriptCompileTest, TheMemoryLimitEndsACompileCleanly) {
  // A string literal longer than the engine may hold in its 64 MiB.
  std::string script = "const s = '";
  // 1024 bytes past the whole limit, so the literal alone cannot be held and the allocator refuses
  // memory.
  script.append(kScriptMemoryLimit + 1024, 'a');
  script += "';";
  std::optional<ScriptError> error = compile_in_fresh_engine(script);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ScriptErrorKind::EngineLimit);
  EXPECT_EQ(error->line, std::nullopt);
  // Nothing of that engine is left: the next compile starts afresh.
  EXPECT_EQ(compile_in_fresh_engine("app.click(a);"), std::nullopt);
  // A literal well within the limit compiles: the count gives back what the
  // engine frees.
  EXPECT_EQ(compile_in_fresh_engine("const s = '" + std::string(kScriptMemoryLimit / 8, 'a') + "';"), std::nullopt);
}

// Exceptions built by hand, as the engine would hand them over.
class DescribeExceptionTest : public testing::Test {
 protected:
  JSContext* ctx() { return engine_.context(); }

  // JS_SetPropertyStr takes over each value, so the values given here need no freeing of their
  // own. Properties not listed stay as JS_NewError leaves them.
  JSValue error_with(std::initializer_list<std::pair<const char*, JSValue>> properties) {
    JSValue error = JS_NewError(ctx());
    for (const auto& [name, value] : properties) JS_SetPropertyStr(ctx(), error, name, value);
    return error;
  }

  // describe_js_exception only borrows the value, so describe frees it afterwards.
  ScriptError describe(JSValue value) {
    ScriptError error = describe_js_exception(ctx(), value);
    JS_FreeValue(ctx(), value);
    return error;
  }

  JSValue text(const char* s) { return JS_NewString(ctx(), s); }

  // One engine per test; all hand-built values live in its context and must be freed before it
  // goes.
  ScriptEngine engine_;
};

TEST_F(DescribeExceptionTest, ErrorObjects) {
  // No lineNumber is set in these cases, so the line comes from "journey.js:" in the stack or is
  // missing. A name of "Error", an empty name or a non-string name gives the bare message. A null
  // message leaves "TypeError: " with nothing after it, and the number 42 is converted to "42".
  EXPECT_EQ(describe(error_with({{"name", text("SyntaxError")},
                                 {"message", text("unexpected token")},
                                 {"stack", text("    at journey.js:12:5\n")}})),
            (ScriptError{12, "SyntaxError: unexpected token"}));
  EXPECT_EQ(describe(error_with({{"name", text("Error")}, {"message", text("plain")}, {"stack", text("")}})),
            (ScriptError{std::nullopt, "plain"}));
  EXPECT_EQ(describe(error_with({{"name", text("")}, {"message", text("nameless")}, {"stack", JS_UNDEFINED}})),
            (ScriptError{std::nullopt, "nameless"}));
  EXPECT_EQ(describe(error_with({{"name", JS_NewInt32(ctx(), 3)}, {"message", text("odd name")}})).message, "odd name");
  EXPECT_EQ(describe(error_with({{"name", text("TypeError")}, {"message", JS_NULL}, {"stack", JS_NULL}})),
            (ScriptError{std::nullopt, "TypeError: "}));
  EXPECT_EQ(describe(error_with({{"name", text("RangeError")}, {"message", JS_NewInt32(ctx(), 42)}})).message,
            "RangeError: 42");
}

TEST_F(DescribeExceptionTest, TheEngineErrorsOfItsLimits) {
  struct Case {
    const char* name;
    const char* message;
    ScriptErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"RangeError", "Maximum call stack size exceeded", ScriptErrorKind::EngineLimit},
      {"SyntaxError", "stack overflow", ScriptErrorKind::EngineLimit},
      {"InternalError", "out of memory", ScriptErrorKind::EngineLimit},
      {"RangeError", "invalid array length", ScriptErrorKind::Syntax},
      {"SyntaxError", "stack overflow!", ScriptErrorKind::Syntax},
      {"Error", "out of memory", ScriptErrorKind::Syntax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.message);
    const ScriptError error = describe(
        error_with({{"name", text(c.name)}, {"message", text(c.message)}, {"stack", text("at journey.js:3:1")}}));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.line, c.kind == ScriptErrorKind::Syntax ? std::optional<std::uint32_t>(3) : std::nullopt);
  }
}

TEST_F(DescribeExceptionTest, LineFromStackThenLineNumber) {
  struct Case {
    const char* name;
    JSValue stack;
    JSValue line_number;
    std::optional<std::uint32_t> line;
  };
  // A stack line wins over lineNumber. lineNumber is used only when the stack gives no digits; it
  // must be a number in 0..4294967295 and is truncated, so 4.75 gives 4, and the string "5" gives
  // nothing.
  const std::vector<Case> cases = {
      {"stack line wins", text("at journey.js:7:1"), JS_NewInt32(ctx(), 3), 7},
      {"letter after the colon", text("at journey.js:x"), JS_NewInt32(ctx(), 3), 3},
      {"other file names only", text("at other.js:9:1"), JS_NewFloat64(ctx(), 4.75), 4},
      {"no stack", JS_UNDEFINED, JS_NewInt32(ctx(), 0), 0},
      {"negative lineNumber", JS_UNDEFINED, JS_NewInt32(ctx(), -1), std::nullopt},
      {"lineNumber above 32 bits", JS_UNDEFINED, JS_NewFloat64(ctx(), 4294967296.0), std::nullopt},
      {"largest lineNumber", JS_UNDEFINED, JS_NewFloat64(ctx(), 4294967295.0), 4294967295u},
      {"lineNumber as a string", JS_UNDEFINED, text("5"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(error_with({{"message", text("m")}, {"stack", c.stack}, {"lineNumber", c.line_number}})).line,
              c.line);
  }
}

TEST_F(DescribeExceptionTest, ValuesThatAreNotErrors) {
  // A thrown string is its own message. Any other value is named by its engine tag, or for objects
  // by the first of array, constructor, function, promise, error or proxy that fits.
  EXPECT_EQ(describe(text("thrown text")), (ScriptError{std::nullopt, "thrown text"}));
  EXPECT_EQ(describe(JS_NewInt32(ctx(), 1)).message, "uncaught int");
  EXPECT_EQ(describe(JS_NewFloat64(ctx(), 1.5)).message, "uncaught float");
  EXPECT_EQ(describe(JS_NewBool(ctx(), true)).message, "uncaught bool");
  EXPECT_EQ(describe(JS_NULL).message, "uncaught null");
  EXPECT_EQ(describe(JS_UNDEFINED).message, "uncaught undefined");
  EXPECT_EQ(describe(JS_UNINITIALIZED).message, "uncaught uninitialized");
  EXPECT_EQ(describe(JS_NewObject(ctx())).message, "uncaught object");
  EXPECT_EQ(describe(JS_NewArray(ctx())).message, "uncaught array");
  EXPECT_EQ(describe(JS_NewBigInt64(ctx(), 5)).message, "uncaught big_int");
}

TEST(ParseErrorLineNumberTest, Cases) {
  struct Case {
    const char* stack;
    std::optional<std::uint32_t> line;
  };
  // The first "journey.js:" counts, so 3 wins over 9. Digits run until a non-digit. Any value
  // above 4294967295 gives nothing, even with leading zeros in front, and 0 is accepted.
  const std::vector<Case> cases = {
      {"    at journey.js:12:5\n", 12},
      {"at f (journey.js:3)\n    at journey.js:9:1", 3},
      {"journey.js:", std::nullopt},
      {"journey.js:x:1", std::nullopt},
      {"journey.js12", std::nullopt},
      {"at other.js:4:1", std::nullopt},
      {"journey.js:4294967295", 4294967295u},
      {"journey.js:4294967296", std::nullopt},
      {"journey.js:000123456789012345678901", std::nullopt},
      {"journey.js:0", 0},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack);
    EXPECT_EQ(parse_error_line_number(c.stack), c.line);
  }
}

}  // namespace
}  // namespace qm::journey
