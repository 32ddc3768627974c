/*
 * Tests scan_mib_tokens on texts that tokenize_mib_text has already split into tokens. scan_lines
 * flattens each recognised definition into one line, so a case can compare the whole scan at once.
 * The cases cover the forms an OID value can take, every macro keyword, the text that is no
 * definition, the skipping of IMPORTS, and arcs that are out of range. Further tests follow module
 * names across several sources and check that a body views the right tokens.
 */
#include "mib/definitions.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace qm::mib {
namespace {

// One line per definition: "module name macro parent=P ids=1.2 body=N".
std::vector<std::string> scan_lines(const std::vector<MibSource>& sources,
                                    std::vector<std::string>* modules = nullptr) {
  // One MibScan collects every source, as the builder does, so later sources append to it and the
  // module name is reset for each source.
  MibScan scan;
  for (const auto& source : sources) {
    // The token vector is a temporary that ends with this statement, so below only body.size() is
    // read, which the span stores itself.
    scan_mib_tokens(source.name, tokenize_mib_text(source.text), scan);
  }
  std::vector<std::string> lines;
  for (const auto& d : scan.definitions) {
    // E.g. "src x OBJECT IDENTIFIER parent=r ids= body=0 bad=-1": the parent is "-" when none is
    // set, ids is empty when there are no arcs, and " bad=" appears only when an arc was refused.
    lines.push_back(fmt::format("{} {} {} parent={} ids={} body={}{}", d.module, d.name, d.macro,
                                d.parent.value_or("-"), fmt::join(d.sub_ids, "."), d.body.size(),
                                d.bad_sub_id.empty() ? "" : " bad=" + d.bad_sub_id));
  }
  if (modules) *modules = scan.modules;
  return lines;
}

using Lines = std::vector<std::string>;

TEST(ScanMibTokens, RecognisesDefinitionsAndTheirValues) {
  struct Case {
    const char* name;
    std::string text;
    Lines expected;
  };
  // OBJECT IDENTIFIER definitions always show body=0 because the scan sets no body for them.
  // Tracing { iso(1) org(3) dod(6) internet(1) 4 }: iso(1) comes first and is a root, so it
  // becomes the parent; each later name(number) adds its number, giving 3.6.1.4. In "r a(1 2 3"
  // the four-token step takes 1 and skips 2, giving 1.3.
  const std::vector<Case> cases = {
      {"object type with a parent",
       "sysDescr OBJECT-TYPE SYNTAX DisplayString (SIZE (0..255)) MAX-ACCESS read-only\n"
       "  ::= { system 1 }",
       {"src sysDescr OBJECT-TYPE parent=system ids=1 body=12"}},
      {"object identifier",
       "ifMIB OBJECT IDENTIFIER ::= { mib-2 31 }",
       {"src ifMIB OBJECT IDENTIFIER parent=mib-2 ids=31 body=0"}},
      {"named numbers from a root",
       "x OBJECT IDENTIFIER ::= { iso(1) org(3) dod(6) internet(1) 4 }",
       {"src x OBJECT IDENTIFIER parent=iso ids=3.6.1.4 body=0"}},
      {"bare numbers", "x OBJECT IDENTIFIER ::= { 1 3 6 1 }", {"src x OBJECT IDENTIFIER parent=- ids=1.3.6.1 body=0"}},
      {"zero zero",
       "zeroDotZero OBJECT IDENTIFIER ::= { 0 0 }",
       {"src zeroDotZero OBJECT IDENTIFIER parent=- ids=0.0 body=0"}},
      {"named number not a root",
       "x OBJECT IDENTIFIER ::= { acme(9) 1 }",
       {"src x OBJECT IDENTIFIER parent=- ids=9.1 body=0"}},
      {"named number without a number",
       "x OBJECT IDENTIFIER ::= { iso(x) 5 }",
       {"src x OBJECT IDENTIFIER parent=- ids=5 body=0"}},
      // The form name(number) always takes four tokens, whatever the fourth is.
      {"named number takes four tokens",
       "x OBJECT IDENTIFIER ::= { r a(1 2 3 }",
       {"src x OBJECT IDENTIFIER parent=r ids=1.3 body=0"}},
      {"root named number opens the value",
       "x OBJECT IDENTIFIER ::= { mib-2(1) 5 }",
       {"src x OBJECT IDENTIFIER parent=mib-2 ids=5 body=0"}},
      {"word after the first position is ignored",
       "x OBJECT IDENTIFIER ::= { a b 2 }",
       {"src x OBJECT IDENTIFIER parent=a ids=2 body=0"}},
      {"empty value", "x OBJECT IDENTIFIER ::= { }", {"src x OBJECT IDENTIFIER parent=- ids= body=0"}},
      {"value without closing brace",
       "x OBJECT IDENTIFIER ::= { a 1 2",
       {"src x OBJECT IDENTIFIER parent=a ids=1.2 body=0"}},
      {"every macro keyword",
       "a MODULE-IDENTITY ::= { r 1 } b OBJECT-IDENTITY ::= { r 2 } c NOTIFICATION-TYPE ::= { r 3 }\n"
       "d OBJECT-GROUP ::= { r 4 } e NOTIFICATION-GROUP ::= { r 5 } f MODULE-COMPLIANCE ::= { r 6 }\n"
       "g AGENT-CAPABILITIES ::= { r 7 } h TRAP-TYPE ::= { r 8 }",
       {"src a MODULE-IDENTITY parent=r ids=1 body=0", "src b OBJECT-IDENTITY parent=r ids=2 body=0",
        "src c NOTIFICATION-TYPE parent=r ids=3 body=0", "src d OBJECT-GROUP parent=r ids=4 body=0",
        "src e NOTIFICATION-GROUP parent=r ids=5 body=0", "src f MODULE-COMPLIANCE parent=r ids=6 body=0",
        "src g AGENT-CAPABILITIES parent=r ids=7 body=0", "src h TRAP-TYPE parent=r ids=8 body=0"}},
      {"SMIv1 trap with a bare number records nothing",
       "t TRAP-TYPE ENTERPRISE x VARIABLES { a } ::= 3 y OBJECT IDENTIFIER ::= { t 1 }",
       {"src y OBJECT IDENTIFIER parent=t ids=1 body=0"}},
      {"object identifier without an assignment is no definition",
       "E ::= SEQUENCE { ifSpecific OBJECT IDENTIFIER, b INTEGER } c OBJECT IDENTIFIER ::= { d 2 }",
       {"src c OBJECT IDENTIFIER parent=d ids=2 body=0"}},
      {"upper-case name is no definition", "IfEntry OBJECT-TYPE ::= { x 1 }", {}},
      {"type assignments and conventions are no definitions",
       "IfEntry ::= SEQUENCE { ifIndex InterfaceIndex }\n"
       "DisplayString ::= TEXTUAL-CONVENTION STATUS current SYNTAX OCTET STRING\n",
       {}},
      {"imports are skipped up to the semicolon",
       "IMPORTS a OBJECT IDENTIFIER ::= { b 1 } FROM X; c OBJECT IDENTIFIER ::= { d 2 }",
       {"src c OBJECT IDENTIFIER parent=d ids=2 body=0"}},
      {"imports without a semicolon skip the rest", "IMPORTS x FROM Y c OBJECT IDENTIFIER ::= { d 2 }", {}},
      {"macro without an assignment ends the source",
       "a OBJECT IDENTIFIER ::= { r 1 } b OBJECT-TYPE SYNTAX x c OBJECT IDENTIFIER { r 2 }",
       {"src a OBJECT IDENTIFIER parent=r ids=1 body=0"}},
      {"comment closed on its line lets the next word through",
       "x -- c -- OBJECT IDENTIFIER ::= { r 1 }",
       {"src x OBJECT IDENTIFIER parent=r ids=1 body=0"}},
      // An arc beyond 32 bits would give a wrong OID: the definition is marked.
      {"sub-identifier beyond 32 bits",
       "x OBJECT IDENTIFIER ::= { r 4294967296 }",
       {"src x OBJECT IDENTIFIER parent=r ids= body=0 bad=4294967296"}},
      {"largest sub-identifier",
       "x OBJECT IDENTIFIER ::= { r 4294967295 }",
       {"src x OBJECT IDENTIFIER parent=r ids=4294967295 body=0"}},
      {"negative sub-identifier",
       "x OBJECT IDENTIFIER ::= { r -1 }",
       {"src x OBJECT IDENTIFIER parent=r ids= body=0 bad=-1"}},
      {"negative named number",
       "x OBJECT IDENTIFIER ::= { r a(-3) 4 }",
       {"src x OBJECT IDENTIFIER parent=r ids=4 body=0 bad=-3"}},
      {"named number beyond 32 bits",
       "x OBJECT IDENTIFIER ::= { r a(99999999999) }",
       {"src x OBJECT IDENTIFIER parent=r ids= body=0 bad=99999999999"}},
      // The first of several is the one shown, as written.
      {"several out of range",
       "x OBJECT IDENTIFIER ::= { r 1 04294967296 -7 }",
       {"src x OBJECT IDENTIFIER parent=r ids=1 body=0 bad=04294967296"}},
  };
  // Every case is one source named "src" with no DEFINITIONS header, which is why each line begins
  // with "src".
  for (const Case& c : cases) {
    EXPECT_EQ(scan_lines({{"src", c.text}}), c.expected) << c.name;
  }
}

// Definitions before any header take the source name, and each source starts again from its own
// name, so other/file is not put under TWO-MIB. The third source holds only a header, yet ONE-MIB
// is still listed a second time.
TEST(ScanMibTokens, ModuleNamesFollowTheHeaders) {
  const std::string first =
      "a OBJECT IDENTIFIER ::= { r 1 }\n"
      "ONE-MIB DEFINITIONS ::= BEGIN b OBJECT IDENTIFIER ::= { r 2 } END\n"
      "TWO-MIB DEFINITIONS ::= BEGIN c OBJECT IDENTIFIER ::= { r 3 } END\n";
  const std::string headerless = "d OBJECT IDENTIFIER ::= { r 4 }";
  std::vector<std::string> modules;
  EXPECT_EQ(
      scan_lines({{"first.mib", first}, {"other/file", headerless}, {"again", "ONE-MIB DEFINITIONS"}}, &modules),
      (Lines{"first.mib a OBJECT IDENTIFIER parent=r ids=1 body=0", "ONE-MIB b OBJECT IDENTIFIER parent=r ids=2 body=0",
             "TWO-MIB c OBJECT IDENTIFIER parent=r ids=3 body=0",
             "other/file d OBJECT IDENTIFIER parent=r ids=4 body=0"}));
  EXPECT_EQ(modules, (std::vector<std::string>{"ONE-MIB", "TWO-MIB", "ONE-MIB"}));
}

// The tokens stay in a named vector because the body's tokens are read here. The quoted hex
// becomes the single word "''", so the braces of DEFVAL stay paired and the body runs from DEFVAL
// to the "}" before "::=": four tokens in all.
TEST(ScanMibTokens, DefvalHexKeepsTheBodyBalanced) {
  MibScan scan;
  const std::string text = "x OBJECT-TYPE DEFVAL { '00'H } ::= { r 1 }";
  const std::vector<MibToken> tokens = tokenize_mib_text(text);
  scan_mib_tokens("s", tokens, scan);
  ASSERT_EQ(scan.definitions.size(), 1u);
  const auto& body = scan.definitions[0].body;
  ASSERT_EQ(body.size(), 4u);
  EXPECT_TRUE(body[1].is_punct("{"));
  EXPECT_TRUE(body[2].is_word("''"));
  EXPECT_TRUE(body[3].is_punct("}"));
}

}  // namespace
}  // namespace qm::mib
