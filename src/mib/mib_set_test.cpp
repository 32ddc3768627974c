/*
 * Tests the reading of MIB texts into a MibSet: OIDs resolved through built-in roots, through
 * parents in other modules and through imports, the kinds and indexes given to objects, the order
 * of the result, and the cause listed for each definition left unresolved. Helpers flatten a set
 * into strings, so whole results compare as lists of lines. Several tests compare parse_mib_files
 * with MibSetBuilder, or with itself over reordered sources, so they check that results are equal
 * as well as matching fixed expectations.
 */
#include "mib/mib_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mib/test_support.h"

namespace qm::mib {
namespace {

using Lines = std::vector<std::string>;

// "oid name kind [index]" per object, in set order.
Lines object_lines(const MibSet& set) {
  // The index is appended only when it is non-empty, so a row without one prints bare, as "y row"
  // does below; names are joined by commas without spaces.
  Lines lines;
  for (const MibObject& o : set.objects) {
    std::string line = fmt::format("{} {} {}", o.oid, o.name, kind_name(o.kind));
    if (!o.index.empty()) line += fmt::format(" [{}]", fmt::join(o.index, ","));
    lines.push_back(line);
  }
  return lines;
}

// The lines that report the unresolved definitions, in set order.
Lines unresolved_lines(const MibSet& set) {
  Lines lines;
  for (const UnresolvedObject& u : set.unresolved) lines.push_back(format_unresolved(u));
  return lines;
}

// Sources are named from s1 upward, and that name is the module of definitions in text with no
// DEFINITIONS header, as in "a (s1)" below.
MibSet parse_texts(const std::vector<std::string>& texts) {
  std::vector<MibSource> sources;
  for (std::size_t i = 0; i < texts.size(); ++i) sources.push_back({fmt::format("s{}", i + 1), texts[i]});
  return parse_mib_files(sources);
}

TEST(ParseMibFiles, ResolvesKindsIndexesAndOrderOfAModule) {
  // MINI-MIB comes from testing::fixture_source. Its lines show the numeric sort, with .50 after
  // .3 and .1.10 after .1.6, and both rows carrying ifIndex as their index.
  const MibSet set = parse_mib_files({testing::fixture_source("MINI-MIB")});
  EXPECT_EQ(set.modules, Lines{"MINI-MIB"});
  EXPECT_TRUE(set.unresolved.empty());
  EXPECT_EQ(object_lines(set), (Lines{
                                   "1.3.6.1.2.1.1.1 sysDescr scalar",
                                   "1.3.6.1.2.1.1.3 sysUpTime scalar",
                                   "1.3.6.1.2.1.1.50 sysSecret scalar",
                                   "1.3.6.1.2.1.1.51 sysAgentAddress scalar",
                                   "1.3.6.1.2.1.2.1 ifNumber scalar",
                                   "1.3.6.1.2.1.2.2 ifTable table",
                                   "1.3.6.1.2.1.2.2.1 ifEntry row [ifIndex]",
                                   "1.3.6.1.2.1.2.2.1.1 ifIndex column",
                                   "1.3.6.1.2.1.2.2.1.2 ifDescr column",
                                   "1.3.6.1.2.1.2.2.1.6 ifPhysAddress column",
                                   "1.3.6.1.2.1.2.2.1.10 ifInOctets column",
                                   "1.3.6.1.2.1.999 miniMIB node",
                                   "1.3.6.1.2.1.999.1 ifMIBObjects node",
                                   "1.3.6.1.2.1.999.1.1 ifXTable table",
                                   "1.3.6.1.2.1.999.1.1.1 ifXEntry row [ifIndex]",
                                   "1.3.6.1.2.1.999.1.1.1.1 ifName column",
                                   "1.3.6.1.2.1.999.1.1.1.18 ifAlias column",
                                   "1.3.6.1.2.1.999.1.1.1.19 ifHidden column",
                                   "1.3.6.1.2.1.999.2 miniTraps node",
                                   "1.3.6.1.2.1.999.2.3 linkDown notification",
                                   "1.3.6.1.2.1.999.3 miniGroup conformance",
                               }));
  // Positions follow the sorted lines above: 0 is sysDescr, 10 is ifInOctets and 11 is miniMIB.
  const MibObject& descr = set.objects[0];
  EXPECT_EQ(descr.module, "MINI-MIB");
  EXPECT_EQ(descr.syntax, "DisplayString (SIZE (0..255))");
  EXPECT_EQ(descr.access, "read-only");
  EXPECT_EQ(descr.units, std::nullopt);
  EXPECT_EQ(descr.description,
            "A textual description of the entity. This value should include the full name and version.");
  EXPECT_EQ(set.objects[10].units, "octets");
  EXPECT_EQ(set.objects[11].description, "The module of the tests.");
}

TEST(ParseMibFiles, DroppingDescriptionsKeepsEverythingElse) {
  const MibSet kept = parse_mib_files({testing::fixture_source("MINI-MIB")});
  const MibSet dropped = parse_mib_files({testing::fixture_source("MINI-MIB")}, MibDescriptions::Dropped);
  EXPECT_EQ(object_lines(dropped), object_lines(kept));
  ASSERT_EQ(dropped.objects.size(), kept.objects.size());
  // Object by object, everything but the description must match, and the dropped set must have no
  // description at all.
  for (std::size_t i = 0; i < kept.objects.size(); ++i) {
    const MibObject& a = kept.objects[i];
    const MibObject& b = dropped.objects[i];
    EXPECT_EQ(std::tie(a.module, a.syntax, a.access, a.units), std::tie(b.module, b.syntax, b.access, b.units))
        << a.name;
    EXPECT_EQ(b.description, std::nullopt) << b.name;
  }
}

// The builder keeps nothing of a source once added: each text here is
// overwritten right after it is added (and freed with its source), and the
// set is still the one parse_mib_files gives.
TEST(MibSetBuilder, NeedsNoSourceOnceAdded) {
  // s2 imports ifEntry from the fixture and defines bEntry before its parent bTable, so resolution
  // cannot follow text order; lost has a parent that is defined nowhere. s3 holds a byte that
  // makes its text invalid UTF-8, and its one definition hangs below bTable from another source.
  const std::vector<MibSource> sources = {
      testing::fixture_source("MINI-MIB"),
      {"s2",
       "B DEFINITIONS ::= BEGIN IMPORTS ifEntry FROM MINI-MIB;\n"
       "bEntry OBJECT-TYPE SYNTAX BEntry INDEX { bIndex } ::= { bTable 1 }\n"
       "bTable OBJECT-TYPE SYNTAX SEQUENCE OF BEntry ::= { ifEntry 77 }\n"
       "bIndex OBJECT-TYPE SYNTAX Integer32 UNITS \"s\" DESCRIPTION \"x\" ::= { bEntry 1 }\n"
       "lost OBJECT IDENTIFIER ::= { nowhere 1 } END"},
      {"s3", std::string("C DEFINITIONS ::= BEGIN caf\xC3 OBJECT IDENTIFIER ::= { bTable 9 } END")}};
  MibSetBuilder builder;
  for (const MibSource& source : sources) {
    // Each copy lives on the heap and is destroyed at the end of its iteration, after its text is
    // overwritten, so the results match only if the builder took everything it needs during add.
    auto copy = std::make_unique<MibSource>(source);
    builder.add(*copy);
    std::fill(copy->text.begin(), copy->text.end(), 'x');
  }
  // finish is callable only on an rvalue, hence the std::move; the builder is not used afterwards.
  const MibSet built = std::move(builder).finish();
  const MibSet parsed = parse_mib_files(sources);
  EXPECT_EQ(object_lines(built), object_lines(parsed));
  EXPECT_EQ(unresolved_lines(built), unresolved_lines(parsed));
  // Only lost is unresolved; the definition in s3 resolves through bTable across sources.
  EXPECT_EQ(unresolved_lines(built), Lines{"unresolved: lost (B) is under nowhere, which no given file defines"});
  EXPECT_EQ(built.modules, (Lines{"MINI-MIB", "B", "C"}));
  ASSERT_EQ(built.objects.size(), parsed.objects.size());
  for (std::size_t i = 0; i < built.objects.size(); ++i) {
    const MibObject& a = built.objects[i];
    const MibObject& b = parsed.objects[i];
    EXPECT_EQ(std::tie(a.module, a.syntax, a.access, a.units, a.description),
              std::tie(b.module, b.syntax, b.access, b.units, b.description))
        << a.name;
  }
}

TEST(ParseMibFiles, ResolvesAcrossSourcesInAnyOrder) {
  const std::string parent = "P DEFINITIONS ::= BEGIN acme OBJECT IDENTIFIER ::= { enterprises 9 } END";
  const std::string child = "C DEFINITIONS ::= BEGIN acmeProducts OBJECT IDENTIFIER ::= { acme 1 } END";
  // Both orders must give the same set, so a child's source may come before its parent's.
  for (const auto& texts : {std::vector{parent, child}, std::vector{child, parent}}) {
    const MibSet set = parse_texts(texts);
    EXPECT_TRUE(set.unresolved.empty());
    EXPECT_EQ(object_lines(set), (Lines{"1.3.6.1.4.1.9 acme node", "1.3.6.1.4.1.9.1 acmeProducts node"}));
  }
}

// Each unresolved definition says why: its own cause, or the ancestor that
// has one.
TEST(ParseMibFiles, ListsWhatCannotBeResolvedAndWhy) {
  struct Case {
    const char* name;
    std::vector<MibSource> sources;
    Lines objects;
    Lines unresolved;
  };
  // Expected unresolved lines follow definition order. b names only a, because its parent is also
  // the ancestor that failed, while c names its parent b and, beyond it, a. When x comes before
  // the cycle a, b, its walk marks only a and b as on the cycle, so x is reported as under an
  // unresolved parent. In REFUSED-MIB, 4294967295 still resolves as the largest 32-bit arc, and
  // everything below the too-large bBig names bBig.
  const std::vector<Case> cases = {
      {"parent not given, and everything below it",
       {{"s1",
         "M DEFINITIONS ::= BEGIN a OBJECT IDENTIFIER ::= { missing 1 }\n"
         "b OBJECT IDENTIFIER ::= { a 2 } c OBJECT IDENTIFIER ::= { b 3 } d OBJECT IDENTIFIER ::= { mib-2 4 } END"}},
       {"1.3.6.1.2.1.4 d node"},
       {"unresolved: a (M) is under missing, which no given file defines",
        "unresolved: b (M) is under a, which could not be resolved",
        "unresolved: c (M) is under b, below a, which could not be resolved"}},
      {"parent cycle, and a definition below it",
       {{"s1", "a OBJECT IDENTIFIER ::= { b 1 } b OBJECT IDENTIFIER ::= { a 2 } x OBJECT IDENTIFIER ::= { a 3 }"}},
       {},
       {"unresolved: a (s1) is under b, on a cycle of parents", "unresolved: b (s1) is under a, on a cycle of parents",
        "unresolved: x (s1) is under a, which could not be resolved"}},
      {"below a cycle, met first",
       {{"s1", "x OBJECT IDENTIFIER ::= { a 3 } a OBJECT IDENTIFIER ::= { b 1 } b OBJECT IDENTIFIER ::= { a 2 }"}},
       {},
       {"unresolved: x (s1) is under a, which could not be resolved",
        "unresolved: a (s1) is under b, on a cycle of parents",
        "unresolved: b (s1) is under a, on a cycle of parents"}},
      {"self parent",
       {{"s1", "a OBJECT IDENTIFIER ::= { a 1 }"}},
       {},
       {"unresolved: a (s1) is under a, on a cycle of parents"}},
      // An arc that is negative or beyond 32 bits has no correct OID; it is
      // shown as written.
      {"sub-identifiers out of range, and what lies below them",
       {testing::fixture_source("REFUSED-MIB")},
       {"1.3.6.1.4.1.64999 bRoot node", "1.3.6.1.4.1.64999.5 bLevel scalar",
        "1.3.6.1.4.1.64999.4294967295 bLargest node"},
       {"unresolved: bBig (REFUSED-MIB) has the sub-identifier 4294967296, outside 0..4294967295",
        "unresolved: bBigTable (REFUSED-MIB) is under bBig, which could not be resolved",
        "unresolved: bBigCount (REFUSED-MIB) is under bBigTable, below bBig, which could not be resolved",
        "unresolved: bNegative (REFUSED-MIB) has the sub-identifier -1, outside 0..4294967295",
        "unresolved: bNamed (REFUSED-MIB) has the sub-identifier 99999999999, outside 0..4294967295"}},
      {"out of range without a parent",
       {{"s1", "c OBJECT IDENTIFIER ::= { 1 99999999999 }"}},
       {},
       {"unresolved: c (s1) has the sub-identifier 99999999999, outside 0..4294967295"}},
  };
  for (const Case& c : cases) {
    const MibSet set = parse_mib_files(c.sources);
    EXPECT_EQ(object_lines(set), c.objects) << c.name;
    EXPECT_EQ(unresolved_lines(set), c.unresolved) << c.name;
  }
  // A sign is refused in a sub-identifier, and kept in a range.
  const MibSet refused = parse_mib_files({testing::fixture_source("REFUSED-MIB")});
  // By OID order, bRoot comes first, then bLevel at .5, then bLargest.
  ASSERT_EQ(refused.objects[1].name, "bLevel");
  EXPECT_EQ(refused.objects[1].syntax, "Integer32 (-1..100)");
}

// A chain of `length` definitions below system, c1 directly under it.
std::string chain(int length, bool deepest_first) {
  std::vector<std::string> defs;
  for (int i = 1; i <= length; ++i) {
    const std::string parent = i == 1 ? "system" : fmt::format("c{}", i - 1);
    defs.push_back(fmt::format("c{} OBJECT IDENTIFIER ::= {{ {} 1 }}\n", i, parent));
  }
  // Reversed, the deepest definition comes first in the text, so resolving it walks every parent
  // up to c1 in one recursion.
  if (deepest_first) std::reverse(defs.begin(), defs.end());
  return fmt::format("{}", fmt::join(defs, ""));
}

TEST(ParseMibFiles, BoundsParentChainsAtSixtyFour) {
  struct Case {
    int length;
    bool deepest_first;
    std::size_t resolved;
  };
  // With 64 deepest first, one walk holds exactly 64 definitions and all resolve. With 65 deepest
  // first, c1 is the 65th on the walk, is marked too deep, keeps that result and takes every
  // definition below it along, so none resolve. Parents first, each definition finds its parent
  // already done, so walks stay short, and 7 + 120 arcs still fit in 128.
  const std::vector<Case> cases = {{64, true, 64}, {65, true, 0}, {65, false, 65}, {120, false, 120}};
  for (const Case& c : cases) {
    const MibSet set = parse_texts({chain(c.length, c.deepest_first)});
    EXPECT_EQ(set.objects.size(), c.resolved) << c.length << (c.deepest_first ? " deepest first" : "");
    EXPECT_EQ(set.unresolved.size(), c.length - c.resolved) << c.length;
  }
  // System's 7 arcs plus 64 arcs of 1 give the deepest OID, 71 arcs long.
  const MibSet full = parse_texts({chain(64, true)});
  std::string deepest = "1.3.6.1.2.1.1";
  for (int i = 0; i < 64; ++i) deepest += ".1";
  EXPECT_EQ(full.objects.back().oid, deepest);
}

// A chain cut by the depth bound or by the length of an OID names the
// definition where it was cut; everything below names that one.
TEST(ParseMibFiles, SaysWhereAChainWasCut) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t unresolved;
    Lines first_two;  // in definition order
    Lines last_two;
  };
  // In the 65-deep case every definition below c1 names c1 as the ancestor, and c2, whose parent
  // is c1, gets the short form. In the 200-long case c1 to c121 resolve and c122 is the first that
  // is too long, so 200 - 121 = 79 are unresolved, all naming c122.
  const std::vector<Case> cases = {
      // c1, directly under system, is met 64 parents above c65.
      {"65 deep, deepest first",
       chain(65, true),
       65,
       {"unresolved: c65 (s1) is under c64, below c1, which could not be resolved",
        "unresolved: c64 (s1) is under c63, below c1, which could not be resolved"},
       {"unresolved: c2 (s1) is under c1, which could not be resolved",
        "unresolved: c1 (s1) is under system, in a chain of parents more than 64 deep"}},
      // system has 7 arcs: c121 has 128, c122 would have 129.
      {"200 long, parents first",
       chain(200, false),
       79,
       {"unresolved: c122 (s1) would have an OID of 129 sub-identifiers, more than 128",
        "unresolved: c123 (s1) is under c122, which could not be resolved"},
       {"unresolved: c199 (s1) is under c198, below c122, which could not be resolved",
        "unresolved: c200 (s1) is under c199, below c122, which could not be resolved"}},
  };
  for (const Case& c : cases) {
    const Lines lines = unresolved_lines(parse_texts({c.text}));
    ASSERT_EQ(lines.size(), c.unresolved) << c.name;
    // Only the ends of each list are compared: its first two and last two lines.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 2), c.first_two) << c.name;
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), c.last_two) << c.name;
  }
}

TEST(ParseMibFiles, StaysBoundedOnHostileText) {
  // Long chains in either order: the recursion stops at depth 64 and OIDs
  // at 128 arcs (system has 7, so 121 definitions fit below it).
  const MibSet parents_first = parse_texts({chain(10000, false)});
  EXPECT_EQ(parents_first.objects.size(), 121u);
  EXPECT_EQ(parents_first.unresolved.size(), 10000u - 121u);
  // Deepest first, each run of 65 marks itself unresolvable; the last 55,
  // nearest the root, are short enough to resolve.
  const MibSet deepest_first = parse_texts({chain(10000, true)});
  // 10000 = 153 * 65 + 55: each of the 153 runs, walked from its deepest member, ends in one
  // definition marked too deep, and the remaining c1 to c55 are walked only 55 deep.
  EXPECT_EQ(deepest_first.objects.size(), 10000u % 65u);
  // Deep brackets and a huge body are only scanned, never recursed into.
  const MibSet brackets =
      parse_texts({"x OBJECT-TYPE SYNTAX " + std::string(200000, '{') + std::string(200000, '(') + " ::= { mib-2 1 }"});
  ASSERT_EQ(brackets.objects.size(), 1u);
  EXPECT_EQ(brackets.objects[0].syntax->size(), 600000u);
}

TEST(ParseMibFiles, RefusesOidsLongerThanSnmpAllows) {
  std::string arcs;
  for (int i = 0; i < 120; ++i) arcs += " 7";
  // 1.3.6.1.4.1 and 120 more arcs is 126; a child with three more is 129.
  const MibSet set = parse_texts({"a OBJECT IDENTIFIER ::= { enterprises" + arcs +
                                  " }\nb OBJECT IDENTIFIER ::= { a 1 2 }\nc OBJECT IDENTIFIER ::= { a 1 2 3 }"});
  // a, with 126 arcs, and b, with exactly 128, both resolve; only c, above the limit, is refused.
  EXPECT_EQ(set.objects.size(), 2u);
  EXPECT_EQ(unresolved_lines(set), Lines{"unresolved: c (s1) would have an OID of 129 sub-identifiers, more than 128"});
}

// Two modules that define the same name: each object keeps the OID of its
// own definition.
TEST(ParseMibFiles, SharedNamesKeepTheirOwnOids) {
  // A's ifDescr has the parent ifEntry, which A neither defines nor imports and which is no
  // built-in root, so it takes the last ifEntry in the set, B's, under interfaces 2 1.
  const MibSet set = parse_texts({"A DEFINITIONS ::= BEGIN ifDescr OBJECT-TYPE ::= { ifEntry 2 } END",
                                  "B DEFINITIONS ::= BEGIN ifDescr OBJECT-TYPE ::= { ifEntry 9 }\n"
                                  "ifEntry OBJECT IDENTIFIER ::= { interfaces 2 1 } END"});
  ASSERT_EQ(set.objects.size(), 3u);
  // Both ifDescr objects are kept with their own last arcs, 2 and 9, and OID order puts A's first.
  EXPECT_EQ(object_lines(set), (Lines{"1.3.6.1.2.1.2.2.1 ifEntry node", "1.3.6.1.2.1.2.2.1.2 ifDescr scalar",
                                      "1.3.6.1.2.1.2.2.1.9 ifDescr scalar"}));
  EXPECT_EQ(set.objects[1].module, "A");
  EXPECT_EQ(set.objects[2].module, "B");
}

// Where two modules define a parent's name, a definition takes the one of
// its own module, else the one of the module it imports the name from, else
// a built-in root, and only else the last definition of the name. The
// order of the files changes none of that.
TEST(ParseMibFiles, ParentNamesResolveInTheirModuleFirst) {
  // A and B each define common under enterprises with a different arc, so the OID a child gets
  // shows which lookup rule applied.
  const std::string a =
      "A DEFINITIONS ::= BEGIN\n"
      "common OBJECT IDENTIFIER ::= { enterprises 1 }\n"
      "aChild OBJECT IDENTIFIER ::= { common 1 }\nEND";
  const std::string b =
      "B DEFINITIONS ::= BEGIN\n"
      "IMPORTS enterprises FROM SNMPv2-SMI;\n"
      "common OBJECT IDENTIFIER ::= { enterprises 2 }\n"
      "bChild OBJECT IDENTIFIER ::= { common 1 }\nEND";
  // C imports common from B, so cChild lands under B's common at .2.7 even though A also defines
  // common.
  const std::string c =
      "C DEFINITIONS ::= BEGIN\n"
      "IMPORTS OBJECT-TYPE FROM SNMPv2-SMI common, other FROM B;\n"
      "cChild OBJECT IDENTIFIER ::= { common 7 }\n"
      // A module that defines a root's name itself uses its own definition.
      "system OBJECT IDENTIFIER ::= { enterprises 3 }\n"
      "cSys OBJECT IDENTIFIER ::= { system 1 }\nEND";
  // Lines are sorted as strings, to match the lambda below, not in OID order. dSys stays under the
  // built-in system although C defines system, since a built-in root is tried before the last
  // definition of a name.
  const Lines expected = {
      "1.3.6.1.2.1.1.1 dSys node (D)", "1.3.6.1.4.1.1 common node (A)",   "1.3.6.1.4.1.1.1 aChild node (A)",
      "1.3.6.1.4.1.2 common node (B)", "1.3.6.1.4.1.2.1 bChild node (B)", "1.3.6.1.4.1.2.7 cChild node (C)",
      "1.3.6.1.4.1.3 system node (C)", "1.3.6.1.4.1.3.1 cSys node (C)",
  };
  // D uses system without defining or importing it: the built-in root.
  const std::string d = "D DEFINITIONS ::= BEGIN dSys OBJECT IDENTIFIER ::= { system 1 } END";
  // Sorting the lines makes the comparison ignore the set's order, and the module suffix shows
  // which definition each object came from.
  auto lines = [](const MibSet& set) {
    Lines out;
    for (const MibObject& o : set.objects)
      out.push_back(o.oid + " " + o.name + " " + std::string(kind_name(o.kind)) + " (" + o.module + ")");
    std::sort(out.begin(), out.end());
    return out;
  };
  // Three orders, among them the reverse one, must give the same lines.
  EXPECT_EQ(lines(parse_texts({a, b, c, d})), expected);
  EXPECT_EQ(lines(parse_texts({d, c, b, a})), expected);
  EXPECT_EQ(lines(parse_texts({c, a, d, b})), expected);
}

// A name imported from a module that is not given, or defined only in other
// modules, takes the last definition of that name in the whole set.
TEST(ParseMibFiles, NamesFromModulesNotGivenTakeTheLastDefinition) {
  const std::string a = "A DEFINITIONS ::= BEGIN common OBJECT IDENTIFIER ::= { enterprises 1 } END";
  const std::string b = "B DEFINITIONS ::= BEGIN common OBJECT IDENTIFIER ::= { enterprises 2 } END";
  // MISSING-MIB is not given, so the import leads nowhere, and common is no built-in root; cChild
  // therefore takes the last definition of common in source order.
  const std::string c =
      "C DEFINITIONS ::= BEGIN IMPORTS common FROM MISSING-MIB;\n"
      "cChild OBJECT IDENTIFIER ::= { common 7 } END";
  auto oid_of_c_child = [](const MibSet& set) {
    for (const MibObject& o : set.objects) {
      if (o.name == "cChild") return o.oid;
    }
    return std::string("none");
  };
  // Whichever of A and B comes later wins: B in the first and third orders, A in the second.
  EXPECT_EQ(oid_of_c_child(parse_texts({a, b, c})), "1.3.6.1.4.1.2.7");
  EXPECT_EQ(oid_of_c_child(parse_texts({b, a, c})), "1.3.6.1.4.1.1.7");
  EXPECT_EQ(oid_of_c_child(parse_texts({c, a, b})), "1.3.6.1.4.1.2.7");
}

TEST(ParseMibFiles, EveryBuiltInRootAnchorsItsChildren) {
  struct Case {
    const char* root;
    const char* oid;
  };
  // Each built-in root with its dotted OID, checked both as a parent name and as a named number.
  const std::vector<Case> cases = {
      {"ccitt", "0"},
      {"iso", "1"},
      {"joint-iso-ccitt", "2"},
      {"zeroDotZero", "0.0"},
      {"org", "1.3"},
      {"dod", "1.3.6"},
      {"internet", "1.3.6.1"},
      {"directory", "1.3.6.1.1"},
      {"mgmt", "1.3.6.1.2"},
      {"mib-2", "1.3.6.1.2.1"},
      {"system", "1.3.6.1.2.1.1"},
      {"interfaces", "1.3.6.1.2.1.2"},
      {"transmission", "1.3.6.1.2.1.10"},
      {"experimental", "1.3.6.1.3"},
      {"private", "1.3.6.1.4"},
      {"enterprises", "1.3.6.1.4.1"},
      {"security", "1.3.6.1.5"},
      {"snmpV2", "1.3.6.1.6"},
      {"snmpDomains", "1.3.6.1.6.1"},
      {"snmpProxys", "1.3.6.1.6.2"},
      {"snmpModules", "1.3.6.1.6.3"},
  };
  for (const Case& c : cases) {
    // As a parent name, and as a named number that opens the value.
    const MibSet set =
        parse_texts({fmt::format("a OBJECT IDENTIFIER ::= {{ {} 1 }}\n"
                                 "b OBJECT IDENTIFIER ::= {{ {}(99) 2 }}",
                                 c.root, c.root)});
    EXPECT_EQ(unresolved_lines(set), Lines{}) << c.root;
    // For b, the number 99 is ignored when the name is a built-in root: b gets the root's OID
    // followed by 2.
    EXPECT_EQ(object_lines(set), (Lines{fmt::format("{}.1 a node", c.oid), fmt::format("{}.2 b node", c.oid)}))
        << c.root;
  }
  // Names must match exactly: snmpProxies is not snmpProxys and Enterprises differs in case. a is
  // left under an undefined parent, while b, whose value opens with a name that is no root, takes
  // its number 99 as its first arc.
  const MibSet near_miss =
      parse_texts({"a OBJECT IDENTIFIER ::= { snmpProxies 1 }\n"
                   "b OBJECT IDENTIFIER ::= { Enterprises(99) 2 }"});
  EXPECT_EQ(unresolved_lines(near_miss), Lines{"unresolved: a (s1) is under snmpProxies, which no given file defines"});
  EXPECT_EQ(object_lines(near_miss), Lines{"99.2 b node"});
}

TEST(ParseMibFiles, ReadsClausesWhateverTheMacro) {
  // MODULE-IDENTITY gives a node and MODULE-COMPLIANCE a conformance object; the doubled space in
  // the description becomes one, and the spaces in "up ( 1 )" are removed.
  const MibSet set =
      parse_texts({"m MODULE-IDENTITY LAST-UPDATED \"x\" DESCRIPTION \"The  module.\" ::= { mib-2 1 }\n"
                   "c MODULE-COMPLIANCE MODULE OBJECT ifType SYNTAX INTEGER { up ( 1 ) }\n"
                   "  DESCRIPTION \"Only up.\" ::= { mib-2 2 }"});
  ASSERT_EQ(set.objects.size(), 2u);
  EXPECT_EQ(set.objects[0].kind, MibObjectKind::Node);
  EXPECT_EQ(set.objects[0].description, "The module.");
  EXPECT_EQ(set.objects[1].kind, MibObjectKind::Conformance);
  EXPECT_EQ(set.objects[1].syntax, "INTEGER { up(1) }");
  EXPECT_EQ(set.objects[1].description, "Only up.");
}

TEST(ParseMibFiles, DefinitionsOverrideBuiltInRoots) {
  // The source's own system, under enterprises 5, wins over the built-in root, and x follows it.
  const MibSet set =
      parse_texts({"system OBJECT IDENTIFIER ::= { enterprises 5 } x OBJECT IDENTIFIER ::= { system 1 }"});
  EXPECT_EQ(object_lines(set), (Lines{"1.3.6.1.4.1.5 system node", "1.3.6.1.4.1.5.1 x node"}));
}

TEST(ParseMibFiles, SortsNumericallyWithEmptyAndPrefixOidsFirst) {
  // e has an empty value, so its OID is empty, its line starts with a space and it sorts first. a
  // and d share an OID and are ordered by name, and arc 2 comes before arc 10 as a number.
  const MibSet set =
      parse_texts({"b OBJECT IDENTIFIER ::= { mib-2 10 } a OBJECT IDENTIFIER ::= { mib-2 2 }\n"
                   "c OBJECT IDENTIFIER ::= { mib-2 2 1 } e OBJECT IDENTIFIER ::= { }\n"
                   "d OBJECT IDENTIFIER ::= { mib-2 2 }"});
  EXPECT_EQ(object_lines(set), (Lines{" e node", "1.3.6.1.2.1.2 a node", "1.3.6.1.2.1.2 d node",
                                      "1.3.6.1.2.1.2.1 c node", "1.3.6.1.2.1.10 b node"}));
}

TEST(ParseMibFiles, AugmentingRowTakesTheIndexOfItsBase) {
  // x augments e and copies its index; IMPLIED is not part of the listed index. y augments a name
  // defined nowhere and is still a row, but without an index. Objects under x and y are columns,
  // while s, directly under the table t, is a scalar.
  const MibSet set =
      parse_texts({"t OBJECT-TYPE SYNTAX SEQUENCE OF E ::= { mib-2 7 }\n"
                   "e OBJECT-TYPE SYNTAX E INDEX { k1, IMPLIED k2 } ::= { t 1 }\n"
                   "x OBJECT-TYPE SYNTAX X AUGMENTS { e } ::= { t 2 }\n"
                   "y OBJECT-TYPE SYNTAX Y AUGMENTS { nothing } ::= { t 3 }\n"
                   "c OBJECT-TYPE SYNTAX Integer32 ::= { x 1 }\n"
                   "d OBJECT-TYPE SYNTAX Integer32 ::= { y 1 }\n"
                   "s OBJECT-TYPE SYNTAX Integer32 ::= { t 4 }"});
  EXPECT_EQ(object_lines(set),
            (Lines{"1.3.6.1.2.1.7 t table", "1.3.6.1.2.1.7.1 e row [k1,k2]", "1.3.6.1.2.1.7.2 x row [k1,k2]",
                   "1.3.6.1.2.1.7.2.1 c column", "1.3.6.1.2.1.7.3 y row", "1.3.6.1.2.1.7.3.1 d column",
                   "1.3.6.1.2.1.7.4 s scalar"}));
}

TEST(ParseMibFiles, ReadsTextThatIsNotValidUtf8) {
  // Each of the two invalid bytes becomes one U+FFFD.
  const MibSet set = parse_texts({"a OBJECT-TYPE DESCRIPTION \"caf\xe9 \xff!\" ::= { mib-2 1 }"});
  ASSERT_EQ(set.objects.size(), 1u);
  EXPECT_EQ(set.objects[0].description, "caf\uFFFD \uFFFD!");
}

TEST(OidOrder, ComparesArcsAsNumbers) {
  EXPECT_TRUE(oid_less("1.3.6.1.2.1.2", "1.3.6.1.2.1.10"));
  EXPECT_TRUE(oid_less("1.3.6.1.2.1.2", "1.3.6.1.2.1.2.1"));
  EXPECT_FALSE(oid_less("1.3.6.1.2.1.2.1", "1.3.6.1.2.1.2"));
  EXPECT_TRUE(oid_less("", "0"));
  EXPECT_TRUE(oid_within("1.3.6.1", "1.3.6.1"));
  EXPECT_TRUE(oid_within("1.3.6.1.5", "1.3.6.1"));
  EXPECT_FALSE(oid_within("1.3.6.10", "1.3.6.1"));
  EXPECT_FALSE(oid_within("1.3", ""));
}

}  // namespace
}  // namespace qm::mib
