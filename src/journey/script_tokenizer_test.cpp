/*
 * Runs table-driven scripts through tokenize_journey_script and compares a compact rendering of
 * each result with the expected text. render() writes one word per token, or only the error when
 * there is one, and can add each token's line. The four tests cover token shapes, line numbers,
 * unterminated constructs and ill-formed UTF-8.
 */
#include "journey/script_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::journey {
namespace {

// One word per token: identifiers and punctuation as written, string
// literals as s"text", other literals as #; with lines, "@line" follows.
std::string render(const ScriptTokens& scan, bool lines = false) {
  // The error is shown alone, since a failed scan carries no tokens.
  if (scan.error) return "error line " + std::to_string(scan.error->line) + ": " + scan.error->message;
  std::string out;
  for (const ScriptToken& token : scan.tokens) {
    if (!out.empty()) out += ' ';
    switch (token.kind) {
      case ScriptTokenKind::Identifier:
      case ScriptTokenKind::Punctuation: out += token.text; break;
      case ScriptTokenKind::StringLiteral: out += "s\"" + token.text + "\""; break;
      // OtherLiteral tokens carry no text, so every one renders as "#".
      case ScriptTokenKind::OtherLiteral: out += '#'; break;
    }
    if (lines) out += "@" + std::to_string(token.line);
  }
  return out;
}

// One table row: a name for the failure trace, the script, and its expected rendering.
struct TokenCase {
  const char* name;
  std::string script;
  std::string tokens;
};

// Rows such as "typeof /a/; total /a/" pin the slash rule: after typeof the slash opens a literal,
// after an ordinary name it divides, so "/a/" becomes three tokens there.
TEST(ScriptTokenizerTest, TokensOfShortScripts) {
  const std::vector<TokenCase> cases = {
      {"empty script", "", ""},
      {"divisions", "a / b / c", "a / b / c"},
      {"regex with flags and a method call", "x = /ab+c/gi.test(s)", "x = # . test ( s )"},
      {"regex after return", "return /x/", "return #"},
      {"division after a call", "f(a) / 2", "f ( a ) / #"},
      {"division after ] and }", "a[0] / 2; {} / 3", "a [ # ] / # ; { } / #"},
      {"regex after punctuation and ?.", "(/a/); a?./b/", "( # ) ; a ?. #"},
      {"regex after typeof, not after other names", "typeof /a/; total /a/", "typeof # ; total / a /"},
      {"regex at the start", "/a[/]b/ x", "# x"},
      {"escaped slash in a regex", "/a\\/b/.x", "# . x"},
      {"regex cut by the end of the script", "x = /abc", "x = #"},
      {"lone slash at the end is an empty regex", "(/", "( #"},
      {"optional chaining", "a?.b", "a ?. b"},
      {"conditional with a fraction", "a?.5:1", "a ? # : #"},
      {"question mark at the end", "a?", "a ?"},
      {"spread", "f(...rest)", "f ( . . . rest )"},
      {"arrow is two characters", "x => y", "x = > y"},
      {"numbers are one token each", "0x1F 1_000 1.5e3 1.toFixed", "# # # #"},
      {"negative exponent splits", "1e-5", "# - #"},
      {"leading dot number", ".5 + a.b", "# + a . b"},
      {"identifier characters", "$a _b c1 \u00e9t\u00e9 \u0445\u0443\u0442\u04372",
       "$a _b c1 \u00e9t\u00e9 \u0445\u0443\u0442\u04372"},
      {"non-ASCII symbols are punctuation", "a \u2026 b", "a \u2026 b"},
      {"strings with escapes", "'a\\'b' \"c\\nd\\te\\x41\"", "s\"a'b\" s\"c\nd\tex41\""},
      {"backslash at the very end of a string", "'ab\\", "s\"ab\\\""},
      {"unterminated string at the end", "'abc", "s\"abc\""},
      {"template with a substitution", "`a${ {b:1}.b }c`", "# { b : # } . b #"},
      {"template with nested template", "`a${`b${c}`}d`", "# # c # #"},
      {"comments", "a /* b */ c // d\ne", "a c e"},
      {"unclosed block comment", "a /* comment", "a"},
      {"keywords are identifiers", "const x = await f()", "const x = await f ( )"},
      {"unbalanced closing brace", "}}", "} }"},
  };
  for (const TokenCase& c : cases) {
    // SCOPED_TRACE adds the case name to any failure reported inside the loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render(tokenize_journey_script(c.script)), c.tokens);
  }
}

TEST(ScriptTokenizerTest, LinesOfTokens) {
  const std::vector<TokenCase> cases = {
      {"line feeds count", "a\nb\n\nc", "a@1 b@2 c@4"},
      {"carriage returns and separators do not", "a\r\u2028\u2029b", "a@1 b@1"},
      {"template over three lines", "`a\nb\nc`\nx", "#@1 x@4"},
      {"template pieces keep their first line", "`a\n${b}\nc`", "#@1 b@2 #@2"},
      {"escaped line feed in a template", "`a\\\nb` x", "#@1 x@2"},
      {"string continuation", "'a\\\nb' x\ny", "s\"ab\"@1 x@2 y@3"},
      {"block comment lines", "/* a\nb */ x", "x@2"},
      {"line comment ends at the line feed", "// a\nx", "x@2"},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render(tokenize_journey_script(c.script), true), c.tokens);
  }
}

TEST(ScriptTokenizerTest, UnterminatedConstructs) {
  const std::vector<TokenCase> cases = {
      {"string before a line feed", "x;\n'abc\n", "error line 2: unterminated string"},
      {"string after a continuation", "'a\\\nb\n'", "error line 2: unterminated string"},
      {"CR LF: the backslash escapes the CR", "'a\\\r\nb'", "error line 1: unterminated string"},
      {"template at the end", "x\n`abc", "error line 2: unterminated template literal"},
      {"template piece after a substitution", "`a\n${b}\nc", "error line 2: unterminated template literal"},
      {"backslash at the end of a template", "`a\\", "error line 1: unterminated template literal"},
      {"regex before a line feed", "x\ny = /ab\n/", "error line 2: unterminated regular expression"},
      {"regex after ) read as a division", "x;\nif (ok) /'/.test(s);\ny()", "error line 2: unterminated string"},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptTokens scan = tokenize_journey_script(c.script);
    // Checked apart from render, which would hide any tokens once an error is present.
    EXPECT_TRUE(scan.tokens.empty());
    EXPECT_EQ(render(scan), c.tokens);
  }
}

TEST(ScriptTokenizerTest, IllFormedBytesAreReplacementCharacters) {
  // The literal is split in two so that "b" is not read as a further hex digit of the "\xff"
  // escape.
  EXPECT_EQ(render(tokenize_journey_script("a\xff"
                                           "b")),
            "a \uFFFD b");
}

}  // namespace
}  // namespace qm::journey
