/*
 * Checks tokenize_mib_text against a table of cases. Each case pairs a text with the expected
 * tokens, written as one string in the form describe produces, so a failing case prints both token
 * lists side by side under its name. The rows go through the tokenizer's rules one by one:
 * punctuation, skipped characters, quoted text, comments, hyphens, radix values, Unicode letters
 * and white space, invalid bytes and signs.
 */
#include "mib/tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::mib {
namespace {

// "W:word T:text P:punct", one entry per token, joined with " | ".
std::string describe(const std::vector<MibToken>& tokens) {
  std::string out;
  for (const MibToken& token : tokens) {
    // The separator goes only between entries, so an empty token list gives the empty string that
    // the "empty" case expects.
    if (!out.empty()) out += " | ";
    // The kind becomes a two-character prefix and the text follows unchanged, so the assignment
    // token reads P:::= and an empty quoted text reads just T:.
    out += token.kind == MibTokenKind::Word ? "W:" : token.kind == MibTokenKind::Text ? "T:" : "P:";
    out += token.text;
  }
  return out;
}

// One row of the table: the name only labels a failure, and tokens holds the expected describe
// output.
struct TokenCase {
  const char* name;
  std::string text;
  std::string tokens;
};

TEST(TokenizeMibText, ProducesTheTokensOfEachRule) {
  const std::vector<TokenCase> cases = {
      {"words punctuation and assignment", "sysDescr OBJECT-TYPE ::= { system 1 }",
       "W:sysDescr | W:OBJECT-TYPE | P:::= | P:{ | W:system | W:1 | P:}"},
      {"all punctuation", "( ) , .. ::= ; [ ] { } |",
       "P:( | P:) | P:, | P:.. | P:::= | P:; | P:[ | P:] | P:{ | P:} | P:|"},
      {"lone full stop and colon are skipped", "a.b c:d e:=f", "W:a | W:b | W:c | W:d | W:e | W:f"},
      {"range", "(0..255)", "P:( | W:0 | P:.. | W:255 | P:)"},
      {"text keeps line breaks, no escapes", "\"a\\\" b", "T:a\\ | W:b"},
      {"text with line break", "\"one\n  two\"x", "T:one\n  two | W:x"},
      {"unterminated text runs to the end", "x \"never closed", "W:x | T:never closed"},
      {"comment to end of line", "a -- comment b\nc", "W:a | W:c"},
      {"comment closed on the same line", "a -- note -- b", "W:a | W:b"},
      {"unterminated comment", "a -- no end", "W:a"},
      {"pair of hyphens ends a word", "abc--x\nd", "W:abc | W:d"},
      {"hyphen inside a word", "mib-2 snmp-v2-x", "W:mib-2 | W:snmp-v2-x"},
      {"hyphen at the very end belongs to the word", "abc-", "W:abc-"},
      {"lone hyphen is skipped", "a - b", "W:a | W:b"},
      {"hex value becomes the quoted word", "{ '00'H }", "P:{ | W:'' | P:}"},
      {"binary value", "'0101'B x", "W:'' | W:x"},
      {"radix letter dropped whatever it is", "'0A'Zy", "W:'' | W:y"},
      {"radix letter is one character, however many bytes", "'0A'\u00e9z \u00e9", "W:'' | W:z | W:\u00e9"},
      {"unterminated apostrophe", "'abc def", "W:''"},
      {"underscore starts a word", "_a1 b_c", "W:_a1 | W:b_c"},
      {"unicode letters and digits", "caf\u00e9 \u0661\u0662 \u00b2x", "W:caf\u00e9 | W:\u0661\u0662 | W:\u00b2x"},
      {"unicode white space separates", "a\u00a0b\u2003c", "W:a | W:b | W:c"},
      {"other characters are skipped", "a@b#c$ \u20ac", "W:a | W:b | W:c"},
      {"invalid bytes are skipped", "a\xff\xfe b", "W:a | W:b"},
      // A minus sign stays with its number so that negative bounds survive.
      {"negative bounds", "(-2147483648..-1)", "P:( | W:-2147483648 | P:.. | W:-1 | P:)"},
      {"hyphen before a letter is not a sign", "-x", "W:x"},
      {"empty", "", ""},
  };
  // EXPECT_EQ does not stop the loop, so every row runs even after a failure, and the streamed
  // name tells which row failed.
  for (const TokenCase& c : cases) {
    EXPECT_EQ(describe(tokenize_mib_text(c.text)), c.tokens) << c.name;
  }
}

}  // namespace
}  // namespace qm::mib
