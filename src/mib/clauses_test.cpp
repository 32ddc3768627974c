/*
 * Tests the clause readers on bodies that tokenize_mib_text makes from short texts. The
 * find_mib_clause cases check where a clause ends: at the next clause keyword outside parentheses
 * and braces, never at its first token, and not at words that only resemble keywords. The
 * syntax_text cases check its spacing, and the read_mib_clauses cases check each field's rule
 * through a flattened ClauseValues.
 */
#include "mib/clauses.h"

#include <gtest/gtest.h>

namespace qm::mib {
namespace {

// Brackets around the joined clause keep an empty clause, "[]", apart from a missing one,
// "absent".
std::string clause_text(std::string_view body_text, std::string_view keyword) {
  const auto body = tokenize_mib_text(body_text);
  const auto clause = find_mib_clause(body, keyword);
  return clause ? "[" + syntax_text(*clause) + "]" : "absent";
}

TEST(FindMibClause, EndsAtTheNextKeywordOutsideBrackets) {
  struct Case {
    const char* body;
    const char* keyword;
    const char* clause;
  };
  // Square brackets are joined like any punctuation, hence "[[ APPLICATION 3 ]]" with
  // clause_text's own pair outside; in the last row depth starts at 0 inside the braces, the "}"
  // takes it to -1, and SYNTAX, not at depth 0, does not end the clause, which runs to the end.
  const std::vector<Case> cases = {
      {"SYNTAX Counter32 MAX-ACCESS read-only STATUS current", "SYNTAX", "[Counter32]"},
      {"SYNTAX Counter32 MAX-ACCESS read-only STATUS current", "STATUS", "[current]"},
      {"SYNTAX Counter32", "UNITS", "absent"},
      // Keywords inside braces or parentheses do not end the clause.
      {"SYNTAX INTEGER { SYNTAX(1) } ACCESS x", "SYNTAX", "[INTEGER { SYNTAX (1) }]"},
      // Square brackets are not counted.
      {"SYNTAX [APPLICATION 3] ACCESS x", "SYNTAX", "[[ APPLICATION 3 ]]"},
      // The first token after the keyword is never a terminator.
      {"INDEX STATUS ifIndex STATUS x", "INDEX", "[STATUS ifIndex]"},
      {"DESCRIPTION", "DESCRIPTION", "[]"},
      // The keyword is found at any depth.
      {"OBJECT x { UNITS \"s\" } SYNTAX y", "UNITS", "[\"s\" } SYNTAX y]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clause_text(c.body, c.keyword), c.clause) << c.body << " / " << c.keyword;
  }
}

TEST(FindMibClause, EachClauseKeywordEndsAClause) {
  const std::vector<std::string> keywords = {
      "ACCESS",       "AUGMENTS",     "CONTACT-INFO", "DEFVAL",     "DESCRIPTION", "DISPLAY-HINT",  "ENTERPRISE",
      "INDEX",        "LAST-UPDATED", "MAX-ACCESS",   "MIN-ACCESS", "MODULE",      "NOTIFICATIONS", "OBJECTS",
      "ORGANIZATION", "REFERENCE",    "REVISION",     "STATUS",     "SYNTAX",      "UNITS",         "VARIABLES"};
  for (const std::string& keyword : keywords) {
    // Every entry of mib_clause_keywords must stop the UNITS clause right after "a b".
    EXPECT_EQ(clause_text("UNITS a b " + keyword + " c", "UNITS"), "[a b]") << keyword;
  }
  // Words that only look like clause keywords do not end a clause.
  for (const std::string word : {"BEGIN", "OBJECT", "Syntax", "MAX-ACCES", "IMPLIED"}) {
    // BEGIN and OBJECT are not in the list, the match is exact and case-sensitive, and IMPLIED is
    // no keyword, so each word stays inside the clause.
    EXPECT_EQ(clause_text("UNITS a " + word + " c", "UNITS"), "[a " + word + " c]") << word;
  }
}

TEST(SyntaxText, SpacesAsAReaderWouldWriteThem) {
  // Spaces are decided per token, so input spacing does not matter: none before "..", ")" or ",",
  // none after "(" or "..", and none before "(" when the current segment starts lower-case, giving
  // "up(1)" but "SIZE (0..255)".
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"INTEGER { up ( 1 ) , down ( 2 ) }", "INTEGER { up(1), down(2) }"},
      {"OCTET STRING ( SIZE ( 0 .. 255 ) )", "OCTET STRING (SIZE (0..255))"},
      {"Integer32 ( 1 .. 2147483647 )", "Integer32 (1..2147483647)"},
      {"SEQUENCE OF IfEntry", "SEQUENCE OF IfEntry"},
      {"Integer32 (-2147483648..2147483647)", "Integer32 (-2147483648..2147483647)"},
      {"Integer32 (-10..-1 | 5)", "Integer32 (-10..-1 | 5)"},
      {"OCTET STRING \"x y\"", "OCTET STRING \"x y\""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(syntax_text(tokenize_mib_text(input)), expected) << input;
  }
}

struct ClauseValues {
  std::string syntax, access, units, description, index, augments;
};

ClauseValues values_of(std::string_view body_text) {
  const auto body = tokenize_mib_text(body_text);
  const MibClauses c = read_mib_clauses(body);
  auto join = [](const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : ",") + w;
    return out;
  };
  return {c.syntax.value_or("<none>"),
          c.access.value_or("<none>"),
          c.units.value_or("<none>"),
          c.description.value_or("<none>"),
          join(c.index),
          join(c.augments)};
}

TEST(ReadMibClauses, TakesEachValueByItsRule) {
  struct Case {
    const char* name;
    const char* body;
    ClauseValues expected;
  };
  const std::vector<Case> cases = {
      {"object type",
       "SYNTAX DisplayString (SIZE (0..255)) MAX-ACCESS read-only STATUS current "
       "DESCRIPTION \"A textual\n      description\tof  it.\" UNITS \"octets\"",
       {"DisplayString (SIZE (0..255))", "read-only", "octets", "A textual description of it.", "", ""}},
      {"description split at unicode white space",
       "DESCRIPTION \"\u3000one\u00a0 two\u2028three\u0085\"",
       {"<none>", "<none>", "<none>", "one two three", "", ""}},
      {"SMIv1 access", "SYNTAX INTEGER ACCESS read-write", {"INTEGER", "read-write", "<none>", "<none>", "", ""}},
      {"MAX-ACCESS with a text does not fall back to ACCESS",
       "MAX-ACCESS \"x\" ACCESS read-only",
       {"<none>", "<none>", "<none>", "<none>", "", ""}},
      {"empty syntax clause", "SYNTAX STATUS current", {"STATUS current", "<none>", "<none>", "<none>", "", ""}},
      {"syntax at the end is empty", "STATUS current SYNTAX", {"", "<none>", "<none>", "<none>", "", ""}},
      {"units must be a text", "UNITS octets", {"<none>", "<none>", "<none>", "<none>", "", ""}},
      {"description must be a text", "DESCRIPTION x", {"<none>", "<none>", "<none>", "<none>", "", ""}},
      {"index drops IMPLIED and punctuation",
       "INDEX { ifIndex, IMPLIED ifName }",
       {"<none>", "<none>", "<none>", "<none>", "ifIndex,ifName", ""}},
      {"implied only name", "INDEX { IMPLIED ifName }", {"<none>", "<none>", "<none>", "<none>", "ifName", ""}},
      {"augments", "AUGMENTS { ifEntry } STATUS current", {"<none>", "<none>", "<none>", "<none>", "", "ifEntry"}},
  };
  // Each field is compared on its own so a failure names the field as well as the case.
  for (const Case& c : cases) {
    const ClauseValues v = values_of(c.body);
    EXPECT_EQ(v.syntax, c.expected.syntax) << c.name;
    EXPECT_EQ(v.access, c.expected.access) << c.name;
    EXPECT_EQ(v.units, c.expected.units) << c.name;
    EXPECT_EQ(v.description, c.expected.description) << c.name;
    EXPECT_EQ(v.index, c.expected.index) << c.name;
    EXPECT_EQ(v.augments, c.expected.augments) << c.name;
  }
}

}  // namespace
}  // namespace qm::mib
