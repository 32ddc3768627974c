/*
 * Tests check_journey_script from the outside by comparing whole finding lists, order included,
 * against the texts the header promises. Table-driven cases run under SCOPED_TRACE, so a failing
 * case reports its own name. The helpers rebuild the long finding texts so expectations stay
 * exact. Separate tests follow the order of the stages: the NUL check, the compile, the token
 * scan, and only then the rule scan. kScriptMemoryLimit from script_compile.h sizes the literal
 * that goes past the memory limit.
 */
#include "journey/script_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journey/script_compile.h"

namespace qm::journey {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

using Findings = std::vector<std::string>;

// Tail of the finding given after a failed compile when an identifier is async or await; callers
// prefix "line N: ". Its wording differs from the rule scan's async finding.
const std::string kSynchronousApi =
    "the journey API is synchronous: no async or await (app.click(sel), not await page.click(sel); see "
    "/catalog/journey/api.d.ts)";

std::string foreign(int line, const std::string& name) {
  return "line " + std::to_string(line) + ": " + name +
         " is not defined: journey scripts use the journey API, app.* (app.click({ role: \"button\", name: "
         "\"\u2026\" }); see /catalog/journey/api.d.ts)";
}

std::string literal_assert(int line) {
  return "line " + std::to_string(line) +
         ": app.assert with a literal condition never fails; assert on a value, e.g. app.assert(app.find({ text: "
         "\"monatlich\" }), \"price missing\")";
}

// findings is the exact expected list: an empty list means the script must pass, and a duplicate
// in it must really appear twice.
struct Case {
  const char* name;
  std::string script;
  Findings findings;
};

TEST(ScriptCheckTest, RuleFindings) {
  // Every script here compiles, so only the rule scan speaks. A later const does not excuse an
  // earlier use, and a parameter is no declaration. Equal findings collapse only when adjacent,
  // and each finding takes the line of the identifier its rule started from, even across line
  // breaks.
  const std::vector<Case> cases = {
      {"empty script", "", {}},
      {"the journey API", "app.step(\"a\");\napp.click({ role: \"button\" });\napp.fill({ css: \"#q\" }, \"x\");", {}},
      {"misspelled app function", "app.click(a); app.Click(b);", {"line 1: app.Click is not part of the journey API"}},
      {"optional member of app", "app?.hover(a);", {"line 1: app.hover is not part of the journey API"}},
      {"app.click without a call", "const f = app.click;", {}},
      {"dynamic access to app", "\napp[\"click\"](a);", {"line 2: dynamic access to app is not allowed"}},
      {"app alone or called", "f(app); app(); app;", {}},
      {"declared foreign object", "const page = app.find({ text: \"x\" });\npage.click();", {}},
      {"foreign object declared later", "page.click();\nconst page = 1;", {foreign(1, "page")}},
      {"foreign object as a parameter", "function f(page) { page.click(); }", {foreign(1, "page")}},
      {"second name of a declaration", "let a = 1, cy = 2; cy.get(a);", {foreign(1, "cy")}},
      {"foreign object called", "driver(1);", {foreign(1, "driver")}},
      {"foreign object not followed by . or (", "const x = [browser];", {}},
      {"foreign object as a member name", "x.page.click();", {}},
      {"fetch as a member name and an object key", "x.fetch(1); f({ fetch: 1 }); f({ a: 1, fetch: 2 });", {}},
      {"fetch after a spread", "f(...fetch);", {}},
      {"async as an object key",
       "f({ async: 1 });",
       {"line 1: async is not supported; the journey API is synchronous"}},
      {"import as an object key", "f({ import: 1 });", {"line 1: modules are not available in journey scripts"}},
      {"fetch twice on one line", "fetch(a); fetch(b);", {"line 1: fetch is not available in journey scripts"}},
      {"fetch on two lines",
       "fetch(a);\nfetch(b);",
       {"line 1: fetch is not available in journey scripts", "line 2: fetch is not available in journey scripts"}},
      {"equal findings that are not neighbours",
       "fetch(a); setTimeout(f, 1); fetch(b);",
       {"line 1: fetch is not available in journey scripts", "line 1: setTimeout is not available in journey scripts",
        "line 1: fetch is not available in journey scripts"}},
      {"console methods",
       "console.log(1);\nconsole.error(2);\nconsole[\"warn\"](3);",
       {"line 2: console.error is not available; use console.log or print"}},
      {"globals in strings and comments", "// fetch(a)\nconst s = \"eval(x)\"; /* process */", {}},
      {"assert on values", "app.assert(true, \"m\"); app.assert(ok); app.assert([1], \"m\"); app.assert(f(1));", {}},
      {"assert on a string", "app.assert(\"x\", \"m\");", {literal_assert(1)}},
      {"assert on a number and a message", "app.assert(1, \"m\");", {literal_assert(1)}},
      {"assert on a template without substitutions", "app.assert(`x`);", {literal_assert(1)}},
      {"assert on an empty object", "app.assert({});", {literal_assert(1)}},
      {"assert on a number in an expression", "app.assert(1 + x);", {}},
      {"finding on the line of app", "app\n.\nNope(1);", {"line 1: app.Nope is not part of the journey API"}},
      {"globalThis and Function",
       "const g = globalThis; new Function(\"x\");",
       {"line 1: globalThis is not available in journey scripts",
        "line 1: Function is not available in journey scripts"}},
  };
  // Vector equality shows both whole lists on failure, so a missing and an extra finding are seen
  // together.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_journey_script(c.script), c.findings);
  }
}

TEST(ScriptCheckTest, AScriptThatDoesNotCompileGivesOnlySyntaxFindings) {
  Findings findings = check_journey_script("fetch(a);\nconst = 1;");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_THAT(findings[0], StartsWith("line 2: syntax error: SyntaxError: "));

  findings = check_journey_script("async function f() {}\nconst x = (;");
  // The syntax finding comes first, then the synchronous-API finding on the line of the first
  // async, not the line of the error.
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_THAT(findings[0], StartsWith("line 2: syntax error: SyntaxError: "));
  EXPECT_EQ(findings[1], "line 1: " + kSynchronousApi);

  // The first async or await counts, even as a member name.
  findings = check_journey_script("x.await = 1;\nawait page.click(sel);");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[1], "line 1: " + kSynchronousApi);
}

// Finding the await needs the token scan, which cannot read the unterminated template literal, so
// only the syntax finding is left. HasSubstr lets the test pass whether or not a line prefix is
// present.
TEST(ScriptCheckTest, AnUnreadableScriptAfterACompileErrorGivesTheSyntaxFindingAlone) {
  Findings findings = check_journey_script("await x(\n`abc");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_THAT(findings[0], testing::HasSubstr("syntax error: "));
}

TEST(ScriptCheckTest, NulCharacters) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the std::string; a plain literal would stop there.
  EXPECT_THAT(check_journey_script("app.click(a);\0"s), ElementsAre("syntax error: script contains a NUL byte"));
  EXPECT_THAT(check_journey_script("\0 async function f() {}"s),
              ElementsAre("syntax error: script contains a NUL byte", "line 1: " + kSynchronousApi));
}

// Both fetch calls would be rule findings, but a scan error replaces the whole rule scan.
TEST(ScriptCheckTest, ATokenizerErrorInACompiledScriptIsTheOneFinding) {
  // The engine reads /'/ after "if (ok)" as a regular expression; the token
  // scan reads a division and then a string running into the line end.
  EXPECT_THAT(check_journey_script("fetch(a);\nif (ok) /'/.test(s);\nfetch(b);"),
              ElementsAre("line 2: unterminated string"));
}

TEST(ScriptCheckTest, ScriptsBeyondTheEngineLimitsGiveOneFindingOfTheirOwn) {
  const Findings beyond = {"the script is too large or too deeply nested to check"};
  // 100000 unclosed non-capturing groups in one regex literal, past the regular-expression
  // compiler's stack check.
  std::string nested_groups = "x = /";
  for (int i = 0; i < 100000; ++i) nested_groups += "(?:";
  nested_groups += "/;";
  // Names the engine keeps, past its memory limit: the engine's own error
  // for it is not a syntax error of the script.
  std::string many_names;
  for (int i = 0; i < 1'000'000; ++i) many_names += "a" + std::to_string(i) + ";";
  // The await case shows that a limit finding also suppresses the synchronous-API finding. The
  // last case shows that 100 levels of nesting stay well inside the limits.
  const std::vector<Case> cases = {
      {"parentheses past the engine's stack", std::string(200000, '('), beyond},
      {"arrays in arrays past the engine's stack", "x = " + std::string(100000, '['), beyond},
      {"groups of a regular expression past its compiler's stack", nested_groups, beyond},
      {"await, then nesting past the engine's stack", "await = 1;\n" + std::string(200000, '('), beyond},
      {"a string literal past the memory limit", "const s = '" + std::string(kScriptMemoryLimit + 1024, 'a') + "';",
       beyond},
      {"names past the memory limit", many_names, beyond},
      {"nesting within the engine's stack", "x = " + std::string(100, '[') + std::string(100, ']') + ";", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_journey_script(c.script), c.findings);
  }
}

// Global code has no import statement, so the module form is a syntax error. The same word as an
// object key compiles and is caught by the rule scan instead.
TEST(ScriptCheckTest, ModuleSyntaxDoesNotCompileAsAScript) {
  Findings findings = check_journey_script("import x from \"y\";");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_THAT(findings[0], StartsWith("line 1: syntax error: "));
  EXPECT_THAT(check_journey_script("const m = { import: 1 };"),
              ElementsAre("line 1: modules are not available in journey scripts"));
  EXPECT_THAT(check_journey_script(""), IsEmpty());
}

}  // namespace
}  // namespace qm::journey
